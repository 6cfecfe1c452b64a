// SPDX-License-Identifier: MIT
// Entry of the tests that run the main window's updates in this process against
// emulated printers: under umockdev's preload library (the process starts
// itself again when needed), with the test program's one QApplication, on the
// offscreen platform unless a display is chosen.

#include <QApplication>

#include <gtest/gtest.h>

#include "tests/support/PreloadRestart.h"

int main(int argc, char** argv) {
    if (!preloadtest::EnsurePreload(argv)) return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // Windows are hidden and closed freely; only a quit request ends a loop.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
