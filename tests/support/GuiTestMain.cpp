// SPDX-License-Identifier: MIT
// GoogleTest entry for every test that exercises widgets: one QApplication for the
// whole test program, on the offscreen platform unless a display is chosen.

#include <QApplication>

#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__) && defined(USBREFIRM_TSAN_SUPPRESSIONS)
// Qt is not built with ThreadSanitizer; its narrow suppressions are read by
// default (a TSAN_OPTIONS of the caller still adds to them).
extern "C" const char* __tsan_default_options() {
    return "suppressions=" USBREFIRM_TSAN_SUPPRESSIONS;
}
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // The tests hide and close windows freely; only a quit request ends a loop.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
