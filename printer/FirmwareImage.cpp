// SPDX-License-Identifier: MIT
// The firmware image: the header (printer/FirmwareHeader.h) followed by the
// data, read whole into memory and checked before anything is sent to a
// printer.

#include <new>
#include <string>

#include "platform/BinaryFile.h"
#include "platform/FilePaths.h"
#include "platform/StatusCodes.h"
#include "platform/Text.h"
#include "printer/CUSBaccess.h"
#include "printer/FirmwareHeader.h"

std::int32_t CUSBaccess::LoadFirmware(const std::string& path) {
    ReleaseFirmwareData();
    try {
        m_firmwareFileName = platform::Trim(path);
        if (m_firmwareFileName.empty()) return status::kInvalidParameter;
        const std::string found = platform::FindPackageFile(m_firmwareFileName);
        FirmwareImageShare::Image image;
        const std::int32_t result = m_imageShare ? m_imageShare->Get(found, ReadFirmwareFile, image)
                                                 : ReadFirmwareFile(found, image);
        if (image.headerRead) {
            m_firmwareHeader = image.header;
            m_firmwareVersion = static_cast<std::uint16_t>(
                (m_firmwareHeader[firmware::kMajorVersionOffset] << 8) +
                DecimalToBcd(m_firmwareHeader[firmware::kMinorVersionOffset]));
        }
        if (result != status::kSuccess) return result;
        m_firmwareData = std::move(image.data);
        m_imageDigest = std::move(image.digest);
        m_hasFirmwareData = true;
        return status::kSuccess;
    } catch (const std::bad_alloc&) {
        ReleaseFirmwareData();
        return status::kNoMemory;
    }
}

// Reads and checks the header, then the data; the image holds the data only
// when every check passed and every byte was read.
std::int32_t CUSBaccess::ReadFirmwareFile(const std::string& path,
                                          FirmwareImageShare::Image& image) {
    platform::BinaryFile file;
    std::int32_t result = file.Open(path);
    if (result != status::kSuccess) return result;
    const std::uint64_t fileSize = file.Size();
    if (fileSize < firmware::kHeaderSize) return status::kInvalidData;
    result = file.ReadExact(image.header.data(), image.header.size());
    if (result != status::kSuccess) return result;
    image.headerRead = true;

    const std::uint32_t length = firmware::AnnouncedDataLength(image.header.data());
    if (fileSize > firmware::kMaxFileSize || fileSize != firmware::kHeaderSize + length ||
        !firmware::BeginsWithHeader(image.header)) {
        return status::kInvalidData;
    }

    auto data = std::make_shared<platform::MemoryBlock>();
    if (!data->Allocate(length)) return status::kNoMemory;
    result = file.ReadExact(data->Data(), data->Size());
    // A file written while it was read is not the image that was checked.
    if (result == status::kSuccess) result = file.CheckSizeUnchanged();
    if (result != status::kSuccess) return result;
    image.digest = std::make_shared<const ImageDigest>(image.header, data);
    image.data = std::move(data);
    return status::kSuccess;
}

void CUSBaccess::ReleaseFirmwareData() {
    m_firmwareData.reset();
    m_hasFirmwareData = false;
    m_imageDigest.reset();
}

std::uint32_t CUSBaccess::HeaderDataLength() const {
    return firmware::AnnouncedDataLength(m_firmwareHeader.data());
}

bool CUSBaccess::HoldsCompleteImage() const {
    return m_hasFirmwareData && m_firmwareData->Size() == HeaderDataLength();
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

std::string CUSBaccess::FirmwareSha256() const {
    if (!m_hasFirmwareData || !m_imageDigest) return {};
    return m_imageDigest->HexDigest();
}
