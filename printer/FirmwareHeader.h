// SPDX-License-Identifier: MIT
#pragma once
// The layout of a firmware file, for the loader that reads it and the tools
// that write and check it: a 128-byte header, then the data. Header byte 0 is
// not interpreted, bytes 1-4 hold the signature "!PGM", byte 10 the major
// version, byte 11 the minor version as a plain number (0-99), bytes 26-29
// the data length, most significant byte first.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace firmware {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kSignatureOffset = 1;
constexpr std::string_view kSignature = "!PGM";
constexpr std::size_t kMajorVersionOffset = 10;
constexpr std::size_t kMinorVersionOffset = 11;
constexpr std::size_t kDataLengthOffset = 26;
constexpr std::size_t kDataLengthBytes = 4;
// A valid file's length fits in 32 bits.
constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFull;
constexpr std::uint64_t kMaxDataLength = kMaxFileSize - kHeaderSize;

// Whether bytes are long enough for a header and carry the signature in it.
inline bool BeginsWithHeader(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kHeaderSize &&
           std::memcmp(bytes.data() + kSignatureOffset, kSignature.data(), kSignature.size()) == 0;
}

// The data length a header announces; header holds at least kHeaderSize bytes.
inline std::uint32_t AnnouncedDataLength(const std::uint8_t* header) {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < kDataLengthBytes; ++i) {
        length = (length << 8) | header[kDataLengthOffset + i];
    }
    return length;
}

}  // namespace firmware
