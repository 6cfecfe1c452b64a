// SPDX-License-Identifier: MIT
// The three platform services the window part's test reaches, for a Windows
// build that has no Windows platform yet: the system's language, a package
// file's name, and a text file read as UTF-8.

#include <windows.h>

#include <string>

#include "platform/FilePaths.h"
#include "platform/Locale.h"
#include "platform/TextDecoding.h"
#include "res/Win32Text.h"

namespace platform {

bool IsJapaneseSystem() { return (::GetSystemDefaultLCID() & 0x3FF) == 0x11; }

std::string FindPackageFile(const std::string& path) { return path; }

bool ReadPackageTextFile(const std::string& path, std::string& text) {
    HANDLE file = ::CreateFileW(res::ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    text.clear();
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    ::CloseHandle(file);
    return true;
}

}  // namespace platform
