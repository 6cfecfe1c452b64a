// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace platform {

// Loads the program's window module (libusbrefirm-windows.so, beside the
// program file or in the installed library folder) and returns the address of
// its entry symbol; nullptr with a readable reason on failure. The module
// stays loaded until the process ends.
const void* LoadWindowModuleEntry(const char* entrySymbol, std::string& error);

}  // namespace platform
