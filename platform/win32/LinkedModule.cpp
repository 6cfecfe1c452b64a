// SPDX-License-Identifier: MIT
// The window module of the Windows program is linked into usbrefirm.exe and
// its entry exported from it, so the program finds it in its own image where
// the Linux program loads a shared module beside it; a program built without
// the windows has no such export.
#include "platform/process/SharedModule.h"

#include <windows.h>

namespace platform {

const void* LoadWindowModuleEntry(const char* entrySymbol, std::string& error) {
    error.clear();
    using Entry = const void* (*)();
    const auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), entrySymbol)));
    if (entry == nullptr) {
        error = std::string("this usbrefirm.exe was built without its windows (no entry ") +
                entrySymbol + ")";
        return nullptr;
    }
    return entry();
}

}  // namespace platform
