// SPDX-License-Identifier: MIT
#pragma once
// Byte-level text helpers shared by the configuration and printer code.
// Texts are UTF-8 inside the program, so a blank byte never sits inside a
// multibyte character.

#include <string>
#include <string_view>

namespace platform {

// Removes bytes 0x09 to 0x0D and 0x20 at both ends.
std::string Trim(std::string_view text);
// Letters a to z become A to Z; every other byte stays.
std::string ToUpperAscii(std::string_view text);

// True when both texts are equal without regard to letter case, as Windows
// compares section, key and file names: every UTF-8 character is upper-cased by
// Unicode's simple mapping (ASCII alone when the system has no UTF-8 locale).
// Bytes that are not valid UTF-8 compare as they are.
bool EqualsIgnoreCase(std::string_view left, std::string_view right);

// A key that is equal for two texts exactly when EqualsIgnoreCase says they are
// equal: every character upper-cased the same way.
std::u32string CaseFoldedKey(std::string_view text);

// The number of UTF-8 characters; a byte that starts no valid character counts
// as one. Length rules of package texts count characters, not bytes.
std::size_t CountCharacters(std::string_view text);
// The text without its first count characters (counted as CountCharacters does).
std::string DropCharacters(std::string_view text, std::size_t count);

}  // namespace platform
