// Entry of the tests that run the main window's updates in this process against
// emulated printers. The emulated nodes are reached through umockdev's preload
// library, so the process first starts itself again with the library in
// LD_PRELOAD; then it makes the test program's one QApplication, on the
// offscreen platform unless a display is chosen.

#include <QApplication>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/PrinterEmulator.h"

namespace {

constexpr const char* kRestartMark = "USBREFIRM_WINDOW_RUN_REEXEC";

// The variable's value with `item` added as one more colon-separated entry.
std::string WithEntry(const char* name, const char* item) {
    const char* current = std::getenv(name);
    return (current != nullptr && *current != '\0') ? std::string(current) + ":" + item : item;
}

// Starts this program again under the preload; returns only when that failed.
int RestartUnderPreload(char** argv) {
    if (std::getenv(kRestartMark) != nullptr) {
        std::fprintf(stderr,
                     "libumockdev-preload.so.0 did not load: install the umockdev package\n");
        return 1;
    }
    setenv("LD_PRELOAD", WithEntry("LD_PRELOAD", "libumockdev-preload.so.0").c_str(), 1);
    setenv("ASAN_OPTIONS", WithEntry("ASAN_OPTIONS", "verify_asan_link_order=0").c_str(), 1);
    setenv(kRestartMark, "1", 1);
    execv("/proc/self/exe", argv);
    std::perror("cannot restart the test under the umockdev preload");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!emulator::PreloadActive()) return RestartUnderPreload(argv);
    unsetenv(kRestartMark);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // Windows are hidden and closed freely; only a quit request ends a loop.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
