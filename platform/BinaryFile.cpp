// SPDX-License-Identifier: MIT
// Read-only access to a firmware file, with its length taken once at open
// time and checked again after reading.

#include "platform/BinaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// A failed call must never look like success, even without errno.
std::int32_t LastError() { return errno != 0 ? errno : EIO; }

// 0 for a regular file; a directory gives EISDIR, a FIFO, socket or device
// EINVAL.
std::int32_t NotRegularError(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return 0;
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

}  // namespace

BinaryFile::~BinaryFile() { Close(); }

// O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer,
// for ever; only regular files are read.
std::int32_t BinaryFile::Open(const std::string& path) {
    Close();
    errno = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return LastError();
    struct stat info {};
    std::int32_t error = ::fstat(fd, &info) != 0 ? LastError() : NotRegularError(info);
    if (error != 0) {
        ::close(fd);
        return error;
    }
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

std::int32_t BinaryFile::ReadExact(std::uint8_t* data, std::size_t size) {
    if (m_fd < 0) return EBADF;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(m_fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (n == 0) return EIO;  // the file ended early: it shrank since it was opened
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::int32_t BinaryFile::CheckSizeUnchanged() const {
    if (m_fd < 0) return EBADF;
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) return LastError();
    return static_cast<std::uint64_t>(info.st_size) == m_size ? 0 : EIO;
}

void BinaryFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

}  // namespace platform
