// SPDX-License-Identifier: MIT
#include "platform/NodeHolder.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>

namespace platform {
namespace {

// The digit test picks the process directories out of /proc, which also holds names such as "self"
// and "meminfo". An empty name needs its own check, since the loop would let it through.
bool IsProcessId(const char* name) {
    if (*name == '\0') return false;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    return true;
}

bool HasFileOpen(const std::string& process, const struct stat& node) {
    const std::string fdDir = "/proc/" + process + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (fds == nullptr) return false;  // another user's process: not ours to see
    bool found = false;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat file {};
        // Skips "." and "..", and a descriptor closed since it was listed, whose stat fails.
        if (entry->d_name[0] == '.' || ::stat((fdDir + "/" + entry->d_name).c_str(), &file) != 0) {
            continue;
        }
        // stat follows the descriptor's link to the open file, so device and inode match whichever
        // path the process opened it by.
        if (file.st_dev == node.st_dev && file.st_ino == node.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

}  // namespace

std::string ProcessHoldingNode(const struct stat& node) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return {};
    const std::string self = std::to_string(::getpid());
    std::string holder;
    while (const dirent* entry = ::readdir(proc)) {
        if (!IsProcessId(entry->d_name) || self == entry->d_name) continue;
        if (!HasFileOpen(entry->d_name, node)) continue;
        std::string name;
        // Reading stops at white space, so "Web Content" gives "Web"; a process that has just
        // ended leaves the name empty.
        std::ifstream(std::string("/proc/") + entry->d_name + "/comm") >> name;
        holder =
            (name.empty() ? std::string("a program") : name) + " (process " + entry->d_name + ")";
        break;
    }
    ::closedir(proc);
    return holder;
}

}  // namespace platform
