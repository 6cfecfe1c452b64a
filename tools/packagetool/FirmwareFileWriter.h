// SPDX-License-Identifier: MIT
#pragma once
// Writes a firmware file: the header built from its fields, then the data,
// into a temporary file beside the target that replaces it only when
// complete, or onto standard output.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/FirmwareBuilder.h"

namespace packagetool {

// The output path that stands for standard output.
constexpr const char* kStandardOutput = "-";

// What was written, as sha256sum and ls would tell it.
struct WrittenFile {
    std::uint64_t length = 0;
    std::string sha256;
};

// Copies the image file as the data; fields.dataLength is set from it. ""
// on success, else what failed.
std::string WriteFirmwareFromImage(const std::string& imagePath, tools::FirmwareFields fields,
                                   const std::string& outputPath, WrittenFile& written);
// The given data (a test pattern); "" on success, else what failed.
std::string WriteFirmwareFromData(const std::vector<std::uint8_t>& data,
                                  tools::FirmwareFields fields, const std::string& outputPath,
                                  WrittenFile& written);

}  // namespace packagetool
