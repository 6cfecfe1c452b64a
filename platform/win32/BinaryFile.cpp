// SPDX-License-Identifier: MIT
// Read-only access to a firmware file: opened so that no one may write it
// while it is loaded, its length taken at open time and checked again after
// reading. The handle lives as a C runtime descriptor, the form the
// interface keeps.
#include "platform/BinaryFile.h"

#include <io.h>
#include <windows.h>

#include <fcntl.h>
#include <cerrno>

#include "platform/win32/WideText.h"

namespace platform {

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

std::int32_t SizeOf(HANDLE file, std::uint64_t& size) {
    LARGE_INTEGER length{};
    if (GetFileSizeEx(file, &length) == 0) return win32::LastErrno();
    size = static_cast<std::uint64_t>(length.QuadPart);
    return 0;
}

}  // namespace

BinaryFile::~BinaryFile() { Close(); }

std::int32_t BinaryFile::Open(const std::string& path) {
    Close();
    const std::wstring widePath = win32::Widen(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    // Shared for reading only: a writer is refused while the image loads.
    const HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return win32::LastErrno();
    std::uint64_t size = 0;
    std::int32_t error = GetFileType(file) == FILE_TYPE_DISK ? SizeOf(file, size) : EINVAL;
    const int fd = error == 0 ? _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY) : -1;
    if (fd < 0) {
        CloseHandle(file);
        return error != 0 ? error : EMFILE;
    }
    m_fd = fd;
    m_size = size;
    return 0;
}

std::int32_t BinaryFile::ReadExact(std::uint8_t* data, std::size_t size) {
    if (m_fd < 0) return EBADF;
    std::size_t done = 0;
    while (done < size) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD count = 0;
        if (ReadFile(HandleOf(m_fd), data + done, piece, &count, nullptr) == 0) {
            return win32::LastErrno();
        }
        if (count == 0) return EIO;  // the file ended early: it shrank since it was opened
        done += count;
    }
    return 0;
}

std::int32_t BinaryFile::CheckSizeUnchanged() const {
    if (m_fd < 0) return EBADF;
    std::uint64_t size = 0;
    if (const std::int32_t error = SizeOf(HandleOf(m_fd), size); error != 0) return error;
    return size == m_size ? 0 : EIO;
}

void BinaryFile::Close() {
    if (m_fd >= 0) _close(m_fd);
    m_fd = -1;
    m_size = 0;
}

}  // namespace platform
