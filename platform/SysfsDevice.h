// SPDX-License-Identifier: MIT
#pragma once
// Plain reads of sysfs device folders: a few small files each, no scan and no
// libudev. The device table reads every printer's identity this way, when it
// lists the printers and again before and after each command's open, so the
// two readings compare like with like and the check costs only those reads.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform::sysfs {

// The folder a sysfs link (such as /sys/class/usbmisc/lp0) names, as an
// absolute path with "." and ".." resolved; nullopt when there is no link.
std::optional<std::string> LinkTarget(const std::string& link);

// The bytes of a file in a device folder, at most limit of them; nullopt when
// it cannot be read. Binary files such as "descriptors" are read this way
// (attribute texts end at the first NUL byte).
std::optional<std::string> ReadFile(const std::string& device, const char* name,
                                    std::size_t limit);

// An attribute's text without its line end, as libudev gives it; nullopt when
// the device has no such attribute.
std::optional<std::string> Attribute(const std::string& device, const char* name);

// The device node the folder's uevent names (DEVNAME), as "/dev/...".
std::optional<std::string> DeviceNode(const std::string& device);

// The name the link `name` in the folder points to, such as "usblp" for
// "driver"; nullopt when there is no such link.
std::optional<std::string> LinkName(const std::string& device, const char* name);

// The entries of a subfolder whose names begin with prefix, in name order.
std::vector<std::string> Children(const std::string& folder, const char* prefix);

// The folder above, and the last part of a path.
std::string Parent(const std::string& path);
std::string Name(const std::string& path);

}  // namespace platform::sysfs
