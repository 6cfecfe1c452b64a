// SPDX-License-Identifier: MIT
// The firmware image: a 128-byte header (signature, version, data length)
// followed by the data, read whole into memory and checked before anything
// is sent to a printer.

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/BinaryFile.h"
#include "platform/FilePaths.h"
#include "platform/StatusCodes.h"
#include "platform/Text.h"
#include "printer/CUSBaccess.h"

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kSignatureOffset = 1;
constexpr char kSignature[] = "!PGM";
constexpr std::size_t kSignatureSize = sizeof kSignature - 1;
constexpr std::size_t kMajorVersionOffset = 10;
constexpr std::size_t kMinorVersionOffset = 11;
constexpr std::size_t kDataLengthOffset = 26;  // four bytes, most significant first
// The length of a valid image fits in 32 bits.
constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFull;

}  // namespace

std::int32_t CUSBaccess::LoadFirmware(const std::string& path) {
    ReleaseFirmwareData();
    try {
        m_firmwareFileName = platform::Trim(path);
        if (m_firmwareFileName.empty()) return status::kInvalidParameter;
        std::int32_t result = ReadFirmwareFile(platform::FindPackageFile(m_firmwareFileName));
        if (result != status::kSuccess) ReleaseFirmwareData();
        return result;
    } catch (const std::bad_alloc&) {
        ReleaseFirmwareData();
        return status::kNoMemory;
    }
}

// Reads and checks the header, then the data; the object holds the data only
// when every check passed and every byte was read.
std::int32_t CUSBaccess::ReadFirmwareFile(const std::string& path) {
    platform::BinaryFile file;
    std::int32_t result = file.Open(path);
    if (result != status::kSuccess) return result;
    const std::uint64_t fileSize = file.Size();
    if (fileSize < kHeaderSize) return status::kInvalidData;
    result = file.ReadExact(m_firmwareHeader.data(), m_firmwareHeader.size());
    if (result != status::kSuccess) return result;

    m_firmwareVersion =
        static_cast<std::uint16_t>((m_firmwareHeader[kMajorVersionOffset] << 8) +
                                   DecimalToBcd(m_firmwareHeader[kMinorVersionOffset]));
    const std::uint32_t length = HeaderDataLength();
    const bool signatureMatches =
        std::memcmp(m_firmwareHeader.data() + kSignatureOffset, kSignature, kSignatureSize) == 0;
    if (fileSize > kMaxFileSize || fileSize != kHeaderSize + length || !signatureMatches) {
        return status::kInvalidData;
    }

    if (!m_firmwareData.Allocate(length)) return status::kNoMemory;
    result = file.ReadExact(m_firmwareData.Data(), m_firmwareData.Size());
    // A file written while it was read is not the image that was checked.
    if (result == status::kSuccess) result = file.CheckSizeUnchanged();
    if (result != status::kSuccess) return result;
    m_hasFirmwareData = true;
    return status::kSuccess;
}

void CUSBaccess::ReleaseFirmwareData() {
    m_firmwareData.Release();
    m_hasFirmwareData = false;
}

std::uint32_t CUSBaccess::HeaderDataLength() const {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        length = (length << 8) | m_firmwareHeader[kDataLengthOffset + i];
    }
    return length;
}

bool CUSBaccess::HoldsCompleteImage() const {
    return m_hasFirmwareData && m_firmwareData.Size() == HeaderDataLength();
}

// The first two decimal digits as binary-coded decimal: 5 is written "05" and
// gives 0x05, 23 gives 0x23, and 123 ("123") gives 0x12.
std::uint8_t CUSBaccess::DecimalToBcd(std::uint8_t value) {
    std::string digits = std::to_string(value);
    if (digits.size() < 2) digits.insert(0, 1, '0');
    return static_cast<std::uint8_t>(HexDigitValue(digits[0]) * 16 + HexDigitValue(digits[1]));
}

std::uint8_t CUSBaccess::HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<std::uint8_t>(digit - '0');
    if (digit >= 'A' && digit <= 'F') return static_cast<std::uint8_t>(digit - 'A' + 10);
    return 0;
}
