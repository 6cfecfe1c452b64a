// SPDX-License-Identifier: MIT
#include "platform/win32/WideText.h"

#include <windows.h>

#include <cerrno>

namespace platform::win32 {

// Two passes: the call without a buffer returns the count of UTF-16 units, the second fills a
// string of exactly that size. As the length is passed, no terminator is counted: the two bytes of
// "é" give one unit.
std::wstring Widen(std::string_view text) {
    // The conversion call rejects a length of 0, so empty text returns before it.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), count);
    return wide;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // For CP_UTF8 the last two arguments, default character and used flag, must be null or the
    // call fails.
    const int count =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), count, nullptr, nullptr);
    return narrow;
}

// Code 0 also lands in the default and gives EIO, so ask only after a call has failed.
std::int32_t ErrnoOf(unsigned long win32Error) {
    switch (win32Error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
            return EBUSY;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_REMOVED:
        case ERROR_GEN_FAILURE:
            return ENODEV;
        case ERROR_SEM_TIMEOUT:
        case WAIT_TIMEOUT:
            return ETIMEDOUT;
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_OPERATION_ABORTED:
            return ECANCELED;
        default:
            return EIO;
    }
}

// Call it straight after the failing call: another API call in between may overwrite the thread's
// last error.
std::int32_t LastErrno() { return ErrnoOf(GetLastError()); }

}  // namespace platform::win32
