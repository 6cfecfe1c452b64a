// SPDX-License-Identifier: MIT
#include "printer/FirmwareImageShare.h"

std::int32_t FirmwareImageShare::Get(const std::string& path, Reader reader, Image& image) {
    // Held while the file is read: a second caller waits for the first one's
    // image instead of reading a copy of its own.
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_images.find(path); found != m_images.end()) {
        image = found->second;
        return 0;
    }
    const std::int32_t result = reader(path, image);
    if (result == 0) m_images[path] = image;
    return result;
}
