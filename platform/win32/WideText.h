// SPDX-License-Identifier: MIT
#pragma once
// What the Windows wing shares: texts cross the Win32 API as UTF-16 while
// the program keeps UTF-8, and the system's error codes reach the program
// as the errno values its interfaces promise.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::win32 {

// UTF-8 to UTF-16 and back; a sequence that is not valid becomes U+FFFD.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// The errno value that tells the same as a Win32 error code (GetLastError),
// EIO for one without a closer match; never 0.
std::int32_t ErrnoOf(unsigned long win32Error);
// ErrnoOf(GetLastError()).
std::int32_t LastErrno();

}  // namespace platform::win32
