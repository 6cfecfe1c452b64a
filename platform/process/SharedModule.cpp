// SPDX-License-Identifier: MIT
#include "platform/process/SharedModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/process/InstalledFile.h"

namespace platform {

namespace {

// Loads the window module from the first installed place where it works and returns what its entry
// function gives. A candidate that fails to load or lacks the entry leaves its reason in error,
// and the search goes on.
constexpr const char* kModuleFile = "libusbrefirm-windows.so";

}  // namespace

const void* LoadWindowModuleEntry(const char* entrySymbol, std::string& error) {
    error.clear();
    for (const auto& candidate : InstalledFileCandidates(kModuleFile)) {
        std::error_code existsError;
        if (!std::filesystem::exists(candidate, existsError)) continue;
        // RTLD_NOW makes unresolved symbols fail here rather than at a later call.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            error = dlerror();
            continue;
        }
        using Entry = const void* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(module, entrySymbol));
        if (entry == nullptr) {
            error = candidate.string() + " has no entry " + entrySymbol;
            continue;
        }
        // The module is not closed, so a pointer into it stays valid.
        return entry();
    }
    // Still empty only if no candidate existed; otherwise the last failure is reported.
    if (error.empty()) {
        error = std::string(kModuleFile) + " not found " + InstalledFilePlaces();
    }
    return nullptr;
}

}  // namespace platform
