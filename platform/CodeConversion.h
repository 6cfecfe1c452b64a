// SPDX-License-Identifier: MIT
#pragma once
// The system's character conversions behind the package texts, the
// programs' own wording and case-blind names: the one part of text handling
// each system does its own way (iconv and the C library's case tables here,
// code pages on Windows).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The encodings package texts come in besides UTF-8.
enum class Codeset { Utf16Le, Utf16Be, Cp932, Windows1252 };

// The bytes as UTF-8. Never fails: a byte (a unit, for UTF-16) that cannot
// be converted becomes U+FFFD, and the conversion goes on after it.
std::string ConvertToUtf8(std::string_view bytes, Codeset codeset);

// The whole UTF-8 text in the named character set (a locale's codeset, such
// as "eucJP"); nullopt when a character has no place in it or the set is
// not known.
std::optional<std::string> ConvertFromUtf8(std::string_view text, const std::string& codeset);

// Unicode's simple upper-case mapping of one character outside ASCII; the
// character itself where it has none or the system cannot tell.
std::uint32_t UpperCaseCharacter(std::uint32_t character);

}  // namespace platform
