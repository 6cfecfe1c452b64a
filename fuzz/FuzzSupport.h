// SPDX-License-Identifier: MIT
#pragma once
// Shared pieces of the fuzz targets: the libFuzzer entry point they define,
// a scratch directory of their own, a file in memory and a byte reader for
// structured inputs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// A directory made once per process under TMPDIR (or /tmp) and removed at
// exit; "" when none could be made.
const std::string& ScratchDirectory();

// A regular file that lives in memory only (memfd_create), reached through a
// path any open() takes (/proc/self/fd/N), for code under test that reads a
// file by name. Replacing an input file on disk costs the file system's
// write-back at each input, which held a target to a few hundred executions
// a second; this costs a copy.
class MemoryFile {
public:
    explicit MemoryFile(const char* name);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // "" when no file could be made.
    const std::string& Path() const { return m_path; }
    // Makes bytes the whole contents, in place (the file stays the same
    // file). False when they cannot be written.
    bool Replace(std::string_view bytes);

private:
    int m_fd = -1;
    std::string m_path;
};

// Takes fields off the front of a fuzz input; past the end every field is
// zero or empty, so any input makes a complete structure.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint16_t Word() {
        const std::uint16_t high = Byte();
        return static_cast<std::uint16_t>((high << 8) | Byte());
    }
    // Up to maxSize bytes, the length taken from the input first.
    std::string Text(std::size_t maxSize) {
        const std::size_t length = Byte() % (maxSize + 1);
        return Bytes(length);
    }
    std::string Bytes(std::size_t count) {
        const std::size_t taken = count < m_size - m_pos ? count : m_size - m_pos;
        std::string bytes(reinterpret_cast<const char*>(m_data + m_pos), taken);
        m_pos += taken;
        return bytes;
    }
    std::string Rest() { return Bytes(m_size - m_pos); }
    bool AtEnd() const { return m_pos >= m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace fuzz
