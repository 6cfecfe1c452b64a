// SPDX-License-Identifier: MIT
#include "platform/SharedModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

// Where an installed program's module lies: the library folder relative to the
// program's own folder (so an installation moved to another prefix still finds
// it), then that folder as configured.
#ifndef USBREFIRM_MODULE_RELATIVE_DIR
#define USBREFIRM_MODULE_RELATIVE_DIR "../lib/usbrefirm"
#endif
#ifndef USBREFIRM_MODULE_DIR
#define USBREFIRM_MODULE_DIR "/usr/local/lib/usbrefirm"
#endif

namespace platform {

namespace {

// Finds the window module on disk, loads it and returns what its entry function gives.
// ModuleCandidates lists the possible paths in order of preference, and LoadWindowModuleEntry
// tries them in turn until one loads and has the symbol.
constexpr const char* kModuleFile = "libusbrefirm-windows.so";

std::vector<std::filesystem::path> ModuleCandidates() {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    // When the link cannot be read, the two paths built from the program's folder are left out and
    // only the configured folder remains.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto programDir = program.parent_path();
        candidates.push_back(programDir / kModuleFile);
        candidates.push_back(programDir / USBREFIRM_MODULE_RELATIVE_DIR / kModuleFile);
    }
    candidates.push_back(std::filesystem::path(USBREFIRM_MODULE_DIR) / kModuleFile);
    return candidates;
}

}  // namespace

const void* LoadWindowModuleEntry(const char* entrySymbol, std::string& error) {
    error.clear();
    for (const auto& candidate : ModuleCandidates()) {
        std::error_code existsError;
        // The error_code form does not throw, so a folder that cannot be examined is skipped like
        // a missing file and sets no reason.
        if (!std::filesystem::exists(candidate, existsError)) continue;
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            // Must be read before the next dl call, which may replace the message. A later
            // candidate's failure overwrites this reason.
            error = dlerror();
            continue;
        }
        using Entry = const void* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(module, entrySymbol));
        if (entry == nullptr) {
            error = candidate.string() + " has no entry " + entrySymbol;
            continue;
        }
        return entry();
    }
    if (error.empty()) {
        error = std::string(kModuleFile) + " not found beside the program, in " +
                USBREFIRM_MODULE_RELATIVE_DIR + " from the program's folder or in " +
                USBREFIRM_MODULE_DIR;
    }
    return nullptr;
}

}  // namespace platform
