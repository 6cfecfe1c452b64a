// SPDX-License-Identifier: MIT
#pragma once
// A zero-filled block of bytes with one owner, for the firmware data. A large
// block is mapped in huge pages where the system offers them: a firmware
// image of 32 MiB then takes 16 page faults to fill instead of 8,192, which
// is most of the time its reading took; a middle-sized one is mapped with all
// its pages filled at once, a small one comes from calloc. Fresh pages are
// zero already, so no block needs a clearing pass of its own before the file
// is read into it.

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

class MemoryBlock {
public:
    MemoryBlock() = default;
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;
    ~MemoryBlock() { Release(); }

    // Replaces the block by size zero bytes; false, holding none, when memory is short.
    bool Allocate(std::size_t size);
    void Release();

    std::uint8_t* Data() { return m_data; }
    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    std::span<const std::uint8_t> View() const { return {m_data, m_size}; }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mappedSize = 0;  // nonzero for a mapped block
};

}  // namespace platform
