// SPDX-License-Identifier: MIT
#pragma once
// Plain file access the package readers share: what tells one version of a
// regular file from another, and reading one whole without ever waiting on a
// device or a pipe named like a package file.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Changes when the file is replaced, grows or shrinks, or is written.
struct FileVersion {
    std::uint64_t volume = 0;  // the device or volume that holds it
    std::uint64_t file = 0;    // its inode or file index there
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // the last modification, in ns since 1970

    bool operator==(const FileVersion&) const = default;
};

// The version of a regular file; nullopt for anything else or a missing one.
std::optional<FileVersion> RegularFileVersion(const std::string& path);

// The working directory as an absolute path (UTF-8, no separator at its
// end); nothing when it cannot be known.
std::optional<std::string> WorkingDirectory();

// Whether anything (a file, a folder, a dangling link) has that name.
bool PathExists(const std::string& path);

// The wall clock in the file times' scale (ns since 1970).
std::int64_t WallClockNs();

// Reads a whole regular file; false when it cannot be read (missing, a
// directory, a device, no access).
bool ReadRegularFile(const std::string& path, std::string& bytes);

}  // namespace platform
