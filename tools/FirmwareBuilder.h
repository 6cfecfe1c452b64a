#pragma once
// Builds firmware images from their header fields, for package makers, tests
// and benchmarks: byte 1..4 "!PGM", bytes 10 and 11 the version, bytes 26..29
// the data length (most significant byte first), then the data.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tools {

constexpr std::size_t kFirmwareHeaderSize = 128;

inline std::vector<std::uint8_t> BuildFirmwareHeader(std::uint8_t major, std::uint8_t minor,
                                                     std::uint32_t dataLength) {
    std::vector<std::uint8_t> header(kFirmwareHeaderSize, 0);
    header[1] = '!';
    header[2] = 'P';
    header[3] = 'G';
    header[4] = 'M';
    header[10] = major;
    header[11] = minor;
    header[26] = static_cast<std::uint8_t>(dataLength >> 24);
    header[27] = static_cast<std::uint8_t>(dataLength >> 16);
    header[28] = static_cast<std::uint8_t>(dataLength >> 8);
    header[29] = static_cast<std::uint8_t>(dataLength);
    return header;
}

// A deterministic data pattern that is not all one byte, so a lost or
// reordered chunk changes its checksum.
inline std::vector<std::uint8_t> PatternData(std::size_t length, std::uint32_t seed = 1) {
    std::vector<std::uint8_t> data(length);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : data) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return data;
}

inline std::vector<std::uint8_t> BuildFirmwareImage(std::uint8_t major, std::uint8_t minor,
                                                    const std::vector<std::uint8_t>& data) {
    const auto header = BuildFirmwareHeader(major, minor, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> image(kFirmwareHeaderSize + data.size());
    std::copy(header.begin(), header.end(), image.begin());
    std::copy(data.begin(), data.end(), image.begin() + kFirmwareHeaderSize);
    return image;
}

}  // namespace tools
