// SPDX-License-Identifier: MIT
#pragma once
// Firmware images read once and shared by the CUSBaccess objects that send
// the same file to several printers at the same time: memory then holds one
// copy of an image however many printers receive it. Safe to use from several
// threads at once.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/MemoryBlock.h"
#include "printer/ImageDigest.h"

class FirmwareImageShare {
public:
    struct Image {
        std::array<std::uint8_t, 128> header{};
        bool headerRead = false;  // header holds the file's first 128 bytes
        std::shared_ptr<const platform::MemoryBlock> data;  // set when the whole file passed
        std::shared_ptr<const ImageDigest> digest;          // with data
    };
    // Reads the firmware file at path into image; 0 or a status code.
    using Reader = std::int32_t (*)(const std::string& path, Image& image);

    // The image of the file at path: read with reader the first time it is
    // asked for, the same image after that. A read that failed is not kept, so
    // the next caller reads the file again.
    std::int32_t Get(const std::string& path, Reader reader, Image& image);

private:
    std::mutex m_mutex;
    std::map<std::string, Image> m_images;
};
