// SPDX-License-Identifier: MIT
#include "platform/StandardStreams.h"

#include <io.h>
#include <windows.h>

#include <fcntl.h>
#include <cstdio>

#include "platform/win32/WideText.h"

namespace platform {

namespace {

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

// A program started without a console or with closed streams gets the null
// device on each, so the next file it opens never takes a stream's place;
// the streams stay binary, as the program writes its own line ends.
void SecureStandardStreams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (_get_osfhandle(descriptor) == -1 || _get_osfhandle(descriptor) == -2) {
            std::FILE* stream = descriptor == 0 ? stdin : (descriptor == 1 ? stdout : stderr);
            std::freopen("NUL", descriptor == 0 ? "rb" : "wb", stream);
        }
        _setmode(descriptor, _O_BINARY);
    }
}

bool StandardErrorIsTerminal() { return IsConsole(GetStdHandle(STD_ERROR_HANDLE)); }

// A console shows UTF-16 whatever its code page; a file or a pipe takes the
// UTF-8 bytes and a CR LF line end.
void PrintErrorLine(const std::string& line) {
    std::fflush(stderr);
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (IsConsole(handle)) {
        const std::wstring wide = win32::Widen(line + "\r\n");
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fprintf(stderr, "%s\r\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace platform
