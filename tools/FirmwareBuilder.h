// SPDX-License-Identifier: MIT
#pragma once
// The one builder of firmware images, for usbrefirm-tool pack, the tests and
// the benchmarks: byte 1..4 "!PGM", bytes 10 and 11 the version, bytes 26..29
// the data length (most significant byte first), then the data.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

constexpr std::size_t kFirmwareHeaderSize = 128;
constexpr std::size_t kSignatureOffset = 1;
constexpr std::size_t kMajorVersionOffset = 10;
constexpr std::size_t kMinorVersionOffset = 11;
constexpr std::size_t kDataLengthOffset = 26;
constexpr std::size_t kDataLengthBytes = 4;
// The longest data a valid image holds: the whole file stays below 4 GiB.
constexpr std::uint64_t kMaxFirmwareDataLength = 0xFFFFFFFFull - kFirmwareHeaderSize;

// The header fields; tests change the signature and byte 0 to build broken files.
struct FirmwareFields {
    std::string signature = "!PGM";  // header bytes 1 to 4
    std::uint8_t firstByte = 0x00;   // header byte 0, not interpreted
    std::uint8_t major = 1;          // header byte 10
    std::uint8_t minor = 0;          // header byte 11, a plain number 0-99
    std::uint32_t dataLength = 0;    // L, header bytes 26 to 29
};

inline std::vector<std::uint8_t> BuildFirmwareHeader(const FirmwareFields& fields) {
    std::vector<std::uint8_t> header(kFirmwareHeaderSize, 0);
    header[0] = fields.firstByte;
    for (std::size_t i = 0; i < 4 && i < fields.signature.size(); ++i) {
        header[kSignatureOffset + i] = static_cast<std::uint8_t>(fields.signature[i]);
    }
    header[kMajorVersionOffset] = fields.major;
    header[kMinorVersionOffset] = fields.minor;
    for (std::size_t i = 0; i < kDataLengthBytes; ++i) {
        header[kDataLengthOffset + i] =
            static_cast<std::uint8_t>(fields.dataLength >> (24 - 8 * i));
    }
    return header;
}

inline std::vector<std::uint8_t> BuildFirmwareHeader(std::uint8_t major, std::uint8_t minor,
                                                     std::uint32_t dataLength) {
    FirmwareFields fields;
    fields.major = major;
    fields.minor = minor;
    fields.dataLength = dataLength;
    return BuildFirmwareHeader(fields);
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

// The header of fields followed by data (fields.dataLength is left as given,
// so a test can make the two disagree).
inline std::vector<std::uint8_t> BuildFirmwareImage(const FirmwareFields& fields,
                                                    const std::vector<std::uint8_t>& data) {
    const auto header = BuildFirmwareHeader(fields);
    std::vector<std::uint8_t> image(kFirmwareHeaderSize + data.size());
    std::copy(header.begin(), header.end(), image.begin());
    std::copy(data.begin(), data.end(), image.begin() + kFirmwareHeaderSize);
    return image;
}

inline std::vector<std::uint8_t> BuildFirmwareImage(std::uint8_t major, std::uint8_t minor,
                                                    const std::vector<std::uint8_t>& data) {
    FirmwareFields fields;
    fields.major = major;
    fields.minor = minor;
    fields.dataLength = static_cast<std::uint32_t>(data.size());
    return BuildFirmwareImage(fields, data);
}

}  // namespace tools
