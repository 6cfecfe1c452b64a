// SPDX-License-Identifier: MIT
#pragma once
// A file read whole into memory in a known number of reads, with its length
// checked: a firmware image must not change while it is loaded.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class BinaryFile {
public:
    BinaryFile() = default;
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Opens a regular file read-only, never waiting. 0 or errno (never 0 on
    // failure); a directory gives EISDIR, any other file that is not a
    // regular one EINVAL.
    std::int32_t Open(const std::string& path);
    // The length at open time.
    std::uint64_t Size() const { return m_size; }
    // Reads exactly size bytes from the current position. 0, errno, or
    // EIO when the file ended early (it changed while read).
    std::int32_t ReadExact(std::uint8_t* data, std::size_t size);
    // 0 when the file still has its length of open time; EIO when it
    // changed (it was written while read), or errno of a failed query.
    std::int32_t CheckSizeUnchanged() const;
    void Close();

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

}  // namespace platform
