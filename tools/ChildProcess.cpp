// SPDX-License-Identifier: MIT
// Running a program against the emulated printers: a child with umockdev's
// preload library and the testbed's directory in its environment, waited for
// while the serving thread answers its commands.

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/PrinterEmulator.h"

extern char** environ;

namespace emulator {
namespace {

constexpr const char* kPreloadLibrary = "libumockdev-preload.so.0";
constexpr const char* kExclusiveLpLibrary = "libusbrefirm-exclusive-lp.so";
constexpr int kNotStarted = 127;
constexpr int kSignalBase = 128;

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

void SetEntry(std::vector<std::string>& environment, const std::string& entry) {
    std::string name = NameOf(entry);
    for (std::string& existing : environment) {
        if (NameOf(existing) == name) {
            existing = entry;
            return;
        }
    }
    environment.push_back(entry);
}

std::string ValueOf(const std::vector<std::string>& environment, const std::string& name) {
    for (const std::string& entry : environment) {
        if (NameOf(entry) == name && entry.size() > name.size()) {
            return entry.substr(name.size() + 1);
        }
    }
    return {};
}

// The open hook that keeps an emulated lp node to one file at a time; empty
// when it is not installed.
std::string ExclusiveLpLibrary() {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        candidates.push_back(program.parent_path() / kExclusiveLpLibrary);
        candidates.push_back(program.parent_path() / USBREFIRM_EXCLUSIVE_LP_RELATIVE_DIR /
                             kExclusiveLpLibrary);
    }
    candidates.push_back(std::filesystem::path(USBREFIRM_EXCLUSIVE_LP_DIR) / kExclusiveLpLibrary);
    for (const auto& candidate : candidates) {
        if (std::filesystem::exists(candidate, error)) {
            return std::filesystem::weakly_canonical(candidate, error).string();
        }
    }
    return {};
}

// LD_PRELOAD for the child: what is there (a sanitizer runtime must stay
// first), then the lp nodes' open hook and umockdev's preload, in that order:
// the hook calls umockdev's open, which must still see the node's own path.
std::string PreloadList(const std::string& current) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= current.size()) {
        std::size_t end = current.find_first_of(": ", start);
        if (end == std::string::npos) end = current.size();
        std::string entry = current.substr(start, end - start);
        if (!entry.empty() && entry.find(kExclusiveLpLibrary) == std::string::npos &&
            entry.find("libumockdev-preload") == std::string::npos) {
            entries.push_back(entry);
        }
        start = end + 1;
    }
    const std::string exclusive = ExclusiveLpLibrary();
    if (!exclusive.empty()) entries.push_back(exclusive);
    entries.push_back(kPreloadLibrary);
    std::string list;
    for (const std::string& entry : entries) list += (list.empty() ? "" : ":") + entry;
    return list;
}

// Only async-signal-safe calls between fork and exec.
void WriteError(const char* what, const char* name) {
    const char* reason = strerror(errno);
    const char* parts[] = {"usbrefirm-emulate: cannot ", what, " ", name, ": ", reason, "\n"};
    for (const char* part : parts) {
        ssize_t written = write(STDERR_FILENO, part, strlen(part));
        (void)written;
    }
}

// Takes away what lets root open a node whose mode forbids it (DAC override)
// or an exclusive terminal (SYS_ADMIN); the program exec'd after it then gets
// none of them. Only async-signal-safe calls: it runs between fork and exec.
void DropPermissionOverrides() {
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_SYS_ADMIN}) {
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
            WriteError("drop the capability to override permissions for", "the program");
            _exit(kNotStarted);
        }
    }
}

}  // namespace

std::vector<std::string> Testbed::ChildEnvironment() const {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    // A sanitizer runtime in LD_PRELOAD must stay first.
    SetEntry(environment, "LD_PRELOAD=" + PreloadList(ValueOf(environment, "LD_PRELOAD")));
    SetEntry(environment, "UMOCKDEV_DIR=" + RootDir());
    std::string asan = ValueOf(environment, "ASAN_OPTIONS");
    if (asan.find("verify_asan_link_order") == std::string::npos) {
        asan = asan.empty() ? "verify_asan_link_order=0" : asan + ":verify_asan_link_order=0";
    }
    SetEntry(environment, "ASAN_OPTIONS=" + asan);
    return environment;
}

pid_t Testbed::StartCommand(const std::vector<std::string>& argv, const std::string& workingDir,
                            const std::vector<std::string>& extraEnv) {
    if (argv.empty()) return -1;
    std::vector<std::string> environment = ChildEnvironment();
    for (const std::string& entry : extraEnv) SetEntry(environment, entry);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    const bool dropOverrides = ChildNeedsPermissionChecks();
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (dropOverrides) DropPermissionOverrides();
    if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) {
        WriteError("change to directory", workingDir.c_str());
        _exit(kNotStarted);
    }
    execvpe(args[0], args.data(), envp.data());
    WriteError("run", args[0]);
    _exit(kNotStarted);
}

int Testbed::WaitCommand(pid_t pid) {
    if (pid < 0) return kNotStarted;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return kNotStarted;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return kSignalBase + WTERMSIG(status);
    return kNotStarted;
}

int Testbed::RunCommand(const std::vector<std::string>& argv, const std::string& workingDir,
                        const std::vector<std::string>& extraEnv) {
    return WaitCommand(StartCommand(argv, workingDir, extraEnv));
}

}  // namespace emulator
