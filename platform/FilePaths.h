// SPDX-License-Identifier: MIT
#pragma once
// Paths of files in an update package made on Windows.

#include <string>

namespace platform {

// The working directory followed by "/"; "./" when it cannot be obtained.
std::string BaseDirectory();

// A file name as written in Refirm.ini: "\" separates directories.
std::string ToNativeSeparators(const std::string& name);

// The path as it exists on disk: the path itself when it exists, otherwise
// each missing component looked up without regard to letter case in its
// directory. When nothing matches, the path is returned unchanged. A path
// inside the working directory comes back relative to it, as package files
// are opened from there: that works at any depth.
std::string FindPackageFile(const std::string& path);

}  // namespace platform
