#pragma once
// A zero-filled block of bytes with one owner, for the firmware data. It comes
// from calloc, so a block of fresh pages needs no clearing pass of its own
// before the file is read into it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

class MemoryBlock {
public:
    // Replaces the block by size zero bytes; false, holding none, when memory is short.
    bool Allocate(std::size_t size) {
        Release();
        // One byte at least, so an empty block is still told from none.
        m_data.reset(static_cast<std::uint8_t*>(std::calloc(size > 0 ? size : 1, 1)));
        if (!m_data) return false;
        m_size = size;
        return true;
    }
    void Release() {
        m_data.reset();
        m_size = 0;
    }

    std::uint8_t* Data() { return m_data.get(); }
    const std::uint8_t* Data() const { return m_data.get(); }
    std::size_t Size() const { return m_size; }
    std::span<const std::uint8_t> View() const { return {m_data.get(), m_size}; }

private:
    struct Free {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<std::uint8_t, Free> m_data;
    std::size_t m_size = 0;
};
