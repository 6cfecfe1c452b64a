// SPDX-License-Identifier: MIT
#pragma once
// Package texts (Refirm.ini, licence files) come from Windows package makers:
// UTF-8 (with or without a byte-order mark) is taken as it is; anything else is
// CP932 on a Japanese system and Windows-1252 otherwise.

#include <string>
#include <string_view>

namespace platform {

// Decodes bytes read from a package file into UTF-8. Never fails: bytes that
// cannot be decoded become U+FFFD.
std::string DecodePackageText(std::string_view bytes);

// The encoding DecodePackageText reads bytes in, on a Japanese system or
// another one.
enum class PackageEncoding { Utf8, Utf8WithBom, Utf16Le, Utf16Be, Cp932, Windows1252 };
PackageEncoding DetectPackageEncoding(std::string_view bytes, bool japanese);
const char* PackageEncodingName(PackageEncoding encoding);
// DecodePackageText as on a Japanese system (japanese) or another one.
std::string DecodePackageText(std::string_view bytes, bool japanese);

// Reads a whole package file and decodes it; false when it cannot be read
// (missing, a directory, no access).
bool ReadPackageTextFile(const std::string& path, std::string& text);

}  // namespace platform
