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

}  // namespace platform
