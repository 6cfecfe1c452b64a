// SPDX-License-Identifier: MIT
#pragma once
// A screen picture saved as a PNG file (8-bit RGB, stored without compression).

#include <cstdint>
#include <string>
#include <vector>

// pixels: width * height RGB triples, rows from the top. False when the file
// cannot be written.
bool WritePngFile(const std::wstring& path, int width, int height,
                  const std::vector<std::uint8_t>& pixels);
