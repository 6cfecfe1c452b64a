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

// Reads a whole package file and decodes it; false when it cannot be read
// (missing, a directory, no access).
bool ReadPackageTextFile(const std::string& path, std::string& text);

}  // namespace platform
