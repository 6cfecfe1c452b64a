// SPDX-License-Identifier: MIT
#pragma once
// How the emulator hears at once that a program opened an emulated lp node:
// the preload that keeps lp nodes exclusive (ExclusiveLpOpen.cpp) sends the
// node's path as one datagram to this socket in the testbed's directory, and
// the emulator looks at that printer's link without waiting for its next
// round, as a printer sees a program's bytes when they arrive.

namespace emulator {

// Joined to the testbed's root directory (UMOCKDEV_DIR).
constexpr const char* kLpOpenedSocket = "/usbrefirm-lp-opened";

}  // namespace emulator
