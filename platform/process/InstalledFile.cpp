// SPDX-License-Identifier: MIT
#include "platform/process/InstalledFile.h"

#include <system_error>

#ifndef USBREFIRM_MODULE_RELATIVE_DIR
// Lists the paths where an installed file may lie and picks the first that exists. The two macros
// are defaults that a build may define otherwise; the search and the message of
// InstalledFilePlaces both use them, so they agree.
#define USBREFIRM_MODULE_RELATIVE_DIR "../lib/usbrefirm"
#endif
#ifndef USBREFIRM_MODULE_DIR
#define USBREFIRM_MODULE_DIR "/usr/local/lib/usbrefirm"
#endif

namespace platform {

std::vector<std::filesystem::path> InstalledFileCandidates(const char* fileName) {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    // The link gives the running program's own path, whatever argv[0] says. If it cannot be read,
    // only the configured folder remains.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto programDir = program.parent_path();
        candidates.push_back(programDir / fileName);
        candidates.push_back(programDir / USBREFIRM_MODULE_RELATIVE_DIR / fileName);
    }
    candidates.push_back(std::filesystem::path(USBREFIRM_MODULE_DIR) / fileName);
    return candidates;
}

std::filesystem::path FindInstalledFile(const char* fileName) {
    for (const auto& candidate : InstalledFileCandidates(fileName)) {
        std::error_code error;
        // With the error argument, a path that cannot be examined counts as absent instead of
        // throwing.
        if (std::filesystem::exists(candidate, error)) return candidate;
    }
    return {};
}

std::string InstalledFilePlaces() {
    return std::string("beside the program, in ") + USBREFIRM_MODULE_RELATIVE_DIR +
           " from the program's folder or in " + USBREFIRM_MODULE_DIR;
}

}  // namespace platform
