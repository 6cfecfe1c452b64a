// SPDX-License-Identifier: MIT
// Linked into every test program that updates printers: the printer locks of
// each test process (and of the programs it starts) live in a directory of its
// own instead of the machine's, so tests that run side by side with printers of
// one serial number never meet each other's locks. Tests that want two
// updaters to meet run both from one process.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/PrinterLock.h"
#include "tests/support/TestSystem.h"

namespace {

// Survives the re-start of a test under umockdev's preload, which keeps the
// process id: "pid:directory".
constexpr const char* kOwnerVariable = "USBREFIRM_TEST_LOCK_DIRECTORY";

std::string g_directory;

void RemoveDirectory() {
    std::error_code error;
    std::filesystem::remove_all(g_directory, error);
}

std::string MakeDirectory() {
    const std::string prefix = std::to_string(packagetest::ProcessId()) + ":";
    const char* inherited = std::getenv(kOwnerVariable);
    if (inherited != nullptr && std::string(inherited).starts_with(prefix)) {
        return std::string(inherited).substr(prefix.size());
    }
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::temp_directory_path(error);
    std::string pattern = ((error ? "/tmp" : parent.string()) + "/locks-XXXXXX");
    if (!packagetest::MakeTemporaryDirectory(pattern)) return {};
    packagetest::SetEnvironment(kOwnerVariable, prefix + pattern);
    return pattern;
}

const bool g_installed = [] {
    g_directory = MakeDirectory();
    if (g_directory.empty()) return false;
    // mkdtemp's folder is this user's alone, as the lock requires of it.
    packagetest::SetEnvironment(platform::kLockDirectoryVariable, g_directory);
    // A desktop session's run-time folder too (Qt wants one): the locks must
    // not depend on it.
    packagetest::SetEnvironment("XDG_RUNTIME_DIR", g_directory);
    std::atexit(RemoveDirectory);
    return true;
}();

}  // namespace
