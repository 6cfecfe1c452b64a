// SPDX-License-Identifier: MIT
#include "platform/FileAccess.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

// Answers questions about files, the working directory and the clock with direct POSIX calls, and
// reads whole files into memory. File times and the wall clock share one nanosecond conversion, so
// they can be compared. Failed file and directory calls come back as nullopt or false, without the
// errno.
constexpr std::int64_t kNsPerSecond = 1000000000;

std::int64_t Nanoseconds(const timespec& time) {
    // Widened before multiplying, so a narrower time_t cannot overflow: 2 s and 5 ns give
    // 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * kNsPerSecond + time.tv_nsec;
}

}  // namespace

std::optional<FileVersion> RegularFileVersion(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file yields its target's version.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return FileVersion{static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino),
                       static_cast<std::int64_t>(info.st_size), Nanoseconds(info.st_mtim)};
}

std::optional<std::string> WorkingDirectory() {
    // Grown until the path fits: a working directory may lie deeper than
    // PATH_MAX.
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    // Linux may report a directory outside the process's root with an "(unreachable)" prefix,
    // which is no absolute path.
    if (buffer[0] != '/') return std::nullopt;
    return std::string(buffer.data());
}

bool PathExists(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, so a dangling one counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

std::int64_t WallClockNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

bool ReadRegularFile(const std::string& path, std::string& bytes) {
    // O_NONBLOCK: a FIFO named like a package file must not hang the program;
    // only regular files are read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // Asked of the open descriptor, so the file checked is the one read even if the path is
    // replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    // Until here the caller's bytes are untouched; a read error later leaves a partial content
    // behind.
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            close(fd);
            return false;
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
    return true;
}

}  // namespace platform
