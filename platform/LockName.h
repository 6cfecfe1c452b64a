// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace platform {

// The name of the lock on the printer known by key, the same on every
// system: only letters, digits, '-', '_' and '.' stay as they are, any
// other byte becomes %XX, and a long key keeps its start and a hash of the
// whole. "usbrefirm-printer-" + the escaped key + ".lock".
std::string LockFileName(const std::string& key);

}  // namespace platform
