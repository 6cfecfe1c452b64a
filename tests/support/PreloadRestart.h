// SPDX-License-Identifier: MIT
#pragma once
// For test programs that reach emulated printers themselves: the process must
// run under umockdev's preload library, so it starts itself again with the
// library in LD_PRELOAD when it is not loaded yet.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/PrinterEmulator.h"

namespace preloadtest {

inline constexpr const char* kRestartMark = "USBREFIRM_TEST_REEXEC";

// The variable's value with `item` added as one more colon-separated entry.
inline std::string WithEntry(const char* name, const char* item) {
    const char* current = std::getenv(name);
    return (current != nullptr && *current != '\0') ? std::string(current) + ":" + item : item;
}

// True when the process runs under the preload (the restart mark is then
// cleared). Otherwise starts the program again under it and returns false
// only when that failed, with a message on standard error.
inline bool EnsurePreload(char** argv) {
    if (emulator::PreloadActive()) {
        unsetenv(kRestartMark);
        return true;
    }
    if (std::getenv(kRestartMark) != nullptr) {
        std::fprintf(stderr,
                     "libumockdev-preload.so.0 did not load: install the umockdev package\n");
        return false;
    }
    setenv("LD_PRELOAD", WithEntry("LD_PRELOAD", "libumockdev-preload.so.0").c_str(), 1);
    setenv("ASAN_OPTIONS", WithEntry("ASAN_OPTIONS", "verify_asan_link_order=0").c_str(), 1);
    setenv(kRestartMark, "1", 1);
    execv("/proc/self/exe", argv);
    std::perror("cannot restart the test under the umockdev preload");
    return false;
}

}  // namespace preloadtest
