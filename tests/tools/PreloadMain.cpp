// SPDX-License-Identifier: MIT
// Test main for tests that reach emulated printers: the test process itself
// runs under umockdev's preload library.

#include <gtest/gtest.h>

#include "tests/support/PreloadRestart.h"

int main(int argc, char** argv) {
    if (!preloadtest::EnsurePreload(argv)) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
