// SPDX-License-Identifier: MIT
#include "platform/FileAccess.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/win32/WideText.h"

namespace platform {

namespace {

// FILETIME counts 100 ns from 1601; the file times here count ns from 1970.
constexpr std::int64_t kEpochDifference100ns = 116444736000000000LL;

std::int64_t UnixNs(const FILETIME& time) {
    const std::int64_t ticks =
        (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - kEpochDifference100ns) * 100;
}

// Opened only to be asked or read: shared with every other reader and
// writer, so a package file in use elsewhere is still read.
HANDLE OpenForQuery(const std::string& path, DWORD access) {
    return CreateFileW(win32::Widen(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IsRegularFile(HANDLE file) { return GetFileType(file) == FILE_TYPE_DISK; }

}  // namespace

std::optional<FileVersion> RegularFileVersion(const std::string& path) {
    const HANDLE file = OpenForQuery(path, FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = IsRegularFile(file) && GetFileInformationByHandle(file, &info) != 0 &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(file);
    if (!known) return std::nullopt;
    return FileVersion{info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                       (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                       UnixNs(info.ftLastWriteTime)};
}

std::optional<std::string> WorkingDirectory() {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error || !current.is_absolute()) return std::nullopt;
    return win32::Narrow(current.native());
}

bool PathExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(
        std::filesystem::symlink_status(std::filesystem::path(win32::Widen(path)), error));
}

std::int64_t WallClockNs() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return UnixNs(now);
}

bool ReadRegularFile(const std::string& path, std::string& bytes) {
    // A directory cannot be opened this way at all; a device or a pipe is not
    // a disk file.
    const HANDLE file = OpenForQuery(path, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool complete = IsRegularFile(file);
    bytes.clear();
    char buffer[65536];
    while (complete) {
        DWORD count = 0;
        if (ReadFile(file, buffer, sizeof buffer, &count, nullptr) == 0) {
            complete = false;
        } else if (count == 0) {
            break;
        } else {
            bytes.append(buffer, count);
        }
    }
    CloseHandle(file);
    return complete;
}

}  // namespace platform
