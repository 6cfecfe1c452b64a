// SPDX-License-Identifier: MIT
// Plain reads of sysfs device folders.

#include "platform/usb/SysfsDevice.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace platform::sysfs {
namespace {

// sysfs attributes are at most a page.
constexpr std::size_t kAttributeLimit = 4096;
constexpr std::size_t kReadChunk = 4096;

// Lexically resolves "." and ".." in an absolute path.
std::string Normalized(const std::string& path) {
    // Each ".." drops the part kept before it, so "/sys/class/../devices" keeps "sys", drops
    // "class" and gives "/sys/devices". Links are not followed here.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." with nothing left to drop is ignored, so the path cannot climb above "/".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    return result.empty() ? "/" : result;
}

std::optional<std::string> ReadLink(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
    // readlink cuts a long target without an error and adds no terminator, so a completely filled
    // buffer counts as a failure.
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof target) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(size));
}

}  // namespace

// Content beyond limit is cut off silently and still returned as a success. An empty file gives an
// empty string; only a failed open or read gives nullopt.
std::optional<std::string> ReadFile(const std::string& device, const char* name,
                                    std::size_t limit) {
    const std::string path = device + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Most attributes are a few bytes: read into the stack, and only copy
    // what came.
    char chunk[kReadChunk];
    std::string bytes;
    while (bytes.size() < limit) {
        // A read may return less than asked, so the loop goes on until end of file; the smaller
        // size keeps bytes from growing past limit.
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, limit - bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// Follows one link only. A relative target counts from the folder that holds the link:
// "/sys/bus/usb/devices/3-2" pointing to "../../../devices/x/3-2" gives "/sys/devices/x/3-2".
std::optional<std::string> LinkTarget(const std::string& link) {
    std::optional<std::string> target = ReadLink(link);
    if (!target) return std::nullopt;
    // front() needs a non-empty string, which ReadLink ensures by refusing a zero length.
    if (target->front() == '/') return Normalized(*target);
    return Normalized(Parent(link) + "/" + *target);
}

// Only line ends are stripped, so other trailing blanks stay, and an attribute holding just a
// newline comes back as an empty string, not nullopt.
std::optional<std::string> Attribute(const std::string& device, const char* name) {
    std::optional<std::string> text = ReadFile(device, name, kAttributeLimit);
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    return text;
}

// Scans uevent line by line and takes the first DEVNAME: "DEVNAME=bus/usb/003/007" gives
// "/dev/bus/usb/003/007".
std::optional<std::string> DeviceNode(const std::string& device) {
    const std::optional<std::string> uevent = ReadFile(device, "uevent", kAttributeLimit);
    if (!uevent) return std::nullopt;
    constexpr std::string_view kKey = "DEVNAME=";
    std::size_t start = 0;
    while (start < uevent->size()) {
        std::size_t end = uevent->find('\n', start);
        if (end == std::string::npos) end = uevent->size();
        // The views point into uevent's buffer, so the name is copied into a new string before
        // returning.
        const std::string_view line(uevent->data() + start, end - start);
        if (line.substr(0, kKey.size()) == kKey) {
            const std::string_view name = line.substr(kKey.size());
            if (name.empty()) return std::nullopt;
            // The kernel names nodes relative to /dev.
            return name.front() == '/' ? std::string(name) : "/dev/" + std::string(name);
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The target is not resolved, only its last part is taken: "../../bus/usb/drivers/usblp" gives
// "usblp".
std::optional<std::string> LinkName(const std::string& device, const char* name) {
    std::optional<std::string> target = ReadLink(device + "/" + name);
    if (!target) return std::nullopt;
    return Name(*target);
}

std::vector<std::string> Children(const std::string& folder, const char* prefix) {
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.c_str());
    // A folder that cannot be opened looks the same to the caller as one without matches.
    if (directory == nullptr) return names;
    const std::size_t prefixSize = std::strlen(prefix);
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strncmp(entry->d_name, prefix, prefixSize) == 0) names.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    // readdir promises no order. Sorting compares characters, not numbers, so "lp10" comes before
    // "lp2".
    std::sort(names.begin(), names.end());
    return names;
}

std::string Parent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A path ending in a slash gives an empty name.
std::string Name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace platform::sysfs
