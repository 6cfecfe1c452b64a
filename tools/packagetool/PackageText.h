// SPDX-License-Identifier: MIT
#pragma once
// Package text files as raw bytes, and how the updater decodes them.

#include <optional>
#include <string>

#include "tools/packagetool/LanguageScope.h"

namespace packagetool {

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path);

// "read as UTF-8", or for a file that is not UTF-8 the code page each
// language reads it in.
std::string EncodingNote(const std::string& bytes);
// The code page the given language reads bytes in, e.g. "CP932".
std::string EncodingFor(const std::string& bytes, Language language);

// Whether decoding replaced bytes it could not read (U+FFFD).
bool HasReplacement(const std::string& decoded);
// The line (from 1) of the first replaced byte; 0 when there is none.
std::size_t ReplacementLine(const std::string& decoded);

// "Japanese systems" or "other systems".
const char* SystemsOf(Language language);

}  // namespace packagetool
