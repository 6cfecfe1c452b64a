// SPDX-License-Identifier: MIT
#pragma once
// Message texts from Refirm.ini that take one argument (a version text, a
// count, a file name) are printf-style formats written by package makers.
// Only the harmless part of printf is honoured, so that a mistyped or
// malicious format can never read beyond the one argument.

#include <cstdint>
#include <string>

// "%s" stands for the argument (the first one; any later "%s" gives empty
// text) and "%%" for a single "%". Every other "%" sequence (%d, %n, %5s, a
// lone % at the end) is kept as written.
std::string FormatMessageText(const std::string& format, const std::string& argument);

// "Ver. " and a version word as text: the four upper-case hexadecimal digits
// with a "." after the second, and one leading zero dropped. 0x0123 gives
// "Ver. 1.23", 0x1234 "Ver. 12.34", 0x0005 "Ver. 0.05".
std::string FormatVersionText(std::uint16_t version);
