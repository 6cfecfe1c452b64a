#pragma once
// Firmware files for tests, built from their header fields and written into a
// scratch folder of the test's own.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/PackageScratch.h"

namespace fake {

struct FirmwareFields {
    std::string signature = "!PGM";  // header bytes 1 to 4
    std::uint8_t firstByte = 0x00;   // header byte 0, not interpreted
    std::uint8_t major = 1;          // header byte 10
    std::uint8_t minor = 0;          // header byte 11
    std::uint32_t dataLength = 0;    // L, header bytes 26 to 29
};

// The header, then L data bytes of a counting pattern. extraBytes is added
// to (or, negative, taken from) the length a valid image has.
inline std::vector<std::uint8_t> BuildFirmware(const FirmwareFields& fields, long extraBytes = 0) {
    std::vector<std::uint8_t> file(128, 0x00);
    file[0] = fields.firstByte;
    for (std::size_t i = 0; i < 4 && i < fields.signature.size(); ++i) {
        file[1 + i] = static_cast<std::uint8_t>(fields.signature[i]);
    }
    file[10] = fields.major;
    file[11] = fields.minor;
    for (std::size_t i = 0; i < 4; ++i) {
        file[26 + i] = static_cast<std::uint8_t>(fields.dataLength >> (24 - 8 * i));
    }
    for (std::size_t i = 0; i < fields.dataLength; ++i) {
        file.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    }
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
