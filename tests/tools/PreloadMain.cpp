// Test main for tests that reach emulated printers: the test process itself
// must run under umockdev's preload library, so it starts itself again with
// the library in LD_PRELOAD when it is not loaded yet.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/PrinterEmulator.h"

namespace {

constexpr const char* kReexecMark = "USBREFIRM_TEST_REEXEC";

std::string Appended(const char* name, const char* item) {
    const char* current = std::getenv(name);
    std::string value = current != nullptr ? current : "";
    return value + (value.empty() ? "" : ":") + item;
}

}  // namespace

int main(int argc, char** argv) {
    if (!emulator::PreloadActive()) {
        if (std::getenv(kReexecMark) != nullptr) {
            std::fprintf(stderr,
                         "libumockdev-preload.so.0 did not load: install the umockdev package\n");
            return 1;
        }
        setenv("LD_PRELOAD", Appended("LD_PRELOAD", "libumockdev-preload.so.0").c_str(), 1);
        setenv("ASAN_OPTIONS", Appended("ASAN_OPTIONS", "verify_asan_link_order=0").c_str(), 1);
        setenv(kReexecMark, "1", 1);
        execv("/proc/self/exe", argv);
        std::perror("cannot restart the test under the umockdev preload");
        return 1;
    }
    unsetenv(kReexecMark);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
