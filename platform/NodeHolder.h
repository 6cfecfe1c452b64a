// SPDX-License-Identifier: MIT
#pragma once
// Which other process has a device node open, for telling the user who holds
// a printer that refuses to open or to be claimed.

#include <sys/stat.h>

#include <string>

namespace platform {

// Another process that has the node (device and inode of `node`) open, as
// "NAME (process PID)"; empty when none can be seen: the open files of
// another user's processes are hidden from all but root.
std::string ProcessHoldingNode(const struct stat& node);

}  // namespace platform
