// SPDX-License-Identifier: MIT
#pragma once
// Firmware files for tests, built from their header fields by the project's
// one firmware builder and written into a scratch folder of the test's own.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/PackageScratch.h"
#include "tools/FirmwareBuilder.h"

namespace fake {

using tools::FirmwareFields;

// The header, then L data bytes of a pattern. extraBytes is added to (or,
// negative, taken from) the length a valid image has.
inline std::vector<std::uint8_t> BuildFirmware(const FirmwareFields& fields, long extraBytes = 0) {
    std::vector<std::uint8_t> file =
        tools::BuildFirmwareImage(fields, tools::PatternData(fields.dataLength));
    if (extraBytes > 0) file.insert(file.end(), static_cast<std::size_t>(extraBytes), 0xEE);
    if (extraBytes < 0) file.resize(file.size() - static_cast<std::size_t>(-extraBytes));
    return file;
}

// A folder removed with everything in it when the object goes.
class ScratchFolder : public packagetest::ScratchDir {
public:
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        return ScratchDir::Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                        bytes.size()))
            .string();
    }
    std::string PathOf(const std::string& name) const { return (Path() / name).string(); }
};

}  // namespace fake
