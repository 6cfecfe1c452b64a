// SPDX-License-Identifier: MIT
// Memory for the firmware data: committed pages of their own for a large
// block (zero already, and given back whole), calloc for a small one.
#include "platform/MemoryBlock.h"

#include <windows.h>

#include <cstdlib>

namespace platform {

namespace {

constexpr std::size_t kMappedFrom = std::size_t{128} << 10;

}  // namespace

bool MemoryBlock::Allocate(std::size_t size) {
    Release();
    if (size >= kMappedFrom) {
        m_data = static_cast<std::uint8_t*>(
            VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (m_data != nullptr) m_mappedSize = size;
    } else {
        // One byte at least, so an empty block is still told from none.
        m_data = static_cast<std::uint8_t*>(std::calloc(size > 0 ? size : 1, 1));
    }
    if (m_data == nullptr) return false;
    m_size = size;
    return true;
}

void MemoryBlock::Release() {
    if (m_mappedSize > 0) {
        VirtualFree(m_data, 0, MEM_RELEASE);
    } else {
        std::free(m_data);
    }
    m_data = nullptr;
    m_size = 0;
    m_mappedSize = 0;
}

}  // namespace platform
