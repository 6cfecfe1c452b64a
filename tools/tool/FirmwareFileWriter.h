// SPDX-License-Identifier: MIT
#pragma once
// Writes a firmware file: the header built from its fields, then the data,
// into a temporary file beside the target that replaces it only when complete.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/FirmwareBuilder.h"

namespace tool {

// Copies the image file as the data; fields.dataLength is set from it. "" on
// success, else what failed.
std::string WriteFirmwareFromImage(const std::string& imagePath, tools::FirmwareFields fields,
                                   const std::string& outputPath);
// The given data (a test pattern); "" on success, else what failed.
std::string WriteFirmwareFromData(const std::vector<std::uint8_t>& data,
                                  tools::FirmwareFields fields, const std::string& outputPath);

}  // namespace tool
