// SPDX-License-Identifier: MIT
// Memory for the firmware data: huge pages for a large block, pages filled
// in one go for a middle-sized one, calloc for a small one.

#include "platform/MemoryBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace platform {
namespace {

// The size of a huge page on x86-64 and arm64 with 4 KiB pages; blocks of at
// least one are mapped, aligned to it, so that every part of the block can
// take one.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// From this size on a block takes huge pages, rounded up to whole ones: one
// fault fills 2 MiB, where 256 faults of ordinary pages fill 1 MiB at ten
// times the cost. The rounding costs at most the block's own size again, and
// only up to 2 MiB.
constexpr std::size_t kHugeFrom = std::size_t{1} << 20;
// From this size on, calloc would map fresh pages too, each filled at its
// first touch; the mapping here fills them all at once instead, which costs
// a third less.
constexpr std::size_t kMappedFrom = std::size_t{128} << 10;
constexpr std::size_t kPage = 4096;

std::uint8_t* MapPopulated(std::size_t size, std::size_t& mappedSize) {
    const std::size_t rounded = (size + kPage - 1) / kPage * kPage;
    void* start = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (start == MAP_FAILED) return nullptr;
    mappedSize = rounded;
    return static_cast<std::uint8_t*>(start);
}

std::uint8_t* MapAligned(std::size_t size, std::size_t& mappedSize) {
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < size) return nullptr;  // the size wraps
    // Mapped one huge page larger, then the unaligned ends are given back.
    const std::size_t reserved = rounded + kHugePage;
    if (reserved < rounded) return nullptr;
    void* start = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t aligned = (address + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned > address) ::munmap(start, aligned - address);
    const std::size_t tail = reserved - (aligned - address) - rounded;
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    // Only a hint: where the system has no huge pages to give, the block
    // takes ordinary ones.
    ::madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
    mappedSize = rounded;
    return reinterpret_cast<std::uint8_t*>(aligned);
}

}  // namespace

bool MemoryBlock::Allocate(std::size_t size) {
    Release();
    if (size >= kHugeFrom) {
        m_data = MapAligned(size, m_mappedSize);
    } else if (size >= kMappedFrom) {
        m_data = MapPopulated(size, m_mappedSize);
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
        ::munmap(m_data, m_mappedSize);
    } else {
        std::free(m_data);
    }
    m_data = nullptr;
    m_size = 0;
    m_mappedSize = 0;
}

}  // namespace platform
