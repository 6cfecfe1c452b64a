// SPDX-License-Identifier: MIT
#pragma once
// A journal of the test's own, so no running journald is needed: a datagram
// socket in a private folder takes the updater's entries (it sends there,
// in the journal's native protocol, while USBREFIRM_JOURNAL_SOCKET names it),
// systemd-journal-remote turns them into journal files, and
// usbrefirm-tool history --directory reads those back with sd-journal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/UpdateJournal.h"
#include "tests/support/DatagramCollector.h"
#include "tests/support/PackageScratch.h"

namespace e2e {

using packagetest::DatagramCollector;

inline constexpr char kJournalRemote[] = "/lib/systemd/systemd-journal-remote";

class JournalCollector {
public:
    static bool CanWriteJournalFiles() { return ::access(kJournalRemote, X_OK) == 0; }

    // Every entry received so far, as the journal's export format.
    std::string TakeEntries() {
        for (const std::string& datagram : m_socket.Take()) {
            // Apart by a microsecond each, so the order received is the order read.
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            const auto usec =
                std::chrono::duration_cast<std::chrono::microseconds>(now).count() + m_entries++;
            m_export += datagram + "__REALTIME_TIMESTAMP=" + std::to_string(usec) + "\n\n";
        }
        return m_export;
    }

    // usbrefirm-tool history --json on journal files made of every entry received.
    nlohmann::json History(const std::vector<std::string>& options = {}) {
        const std::string entries = TakeEntries();
        const std::filesystem::path journal = m_folder.Path() / "journal";
        std::filesystem::remove_all(journal);
        std::filesystem::create_directories(journal);
        std::string ignored;
        EXPECT_EQ(Run({kJournalRemote, "--output=" + (journal / "usbrefirm.journal").string(), "-"},
                      entries, ignored),
                  0);
        std::vector<std::string> argv{USBREFIRM_TOOL_BINARY, "history", "--json", "--directory",
                                      journal.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        std::string output;
        EXPECT_EQ(Run(argv, "", output), 0) << output;
        return nlohmann::json::parse(output, nullptr, false);
    }

private:
    // Runs a program outside the emulator's preload, with input on standard
    // input; returns its exit status and keeps its standard output.
    static int Run(const std::vector<std::string>& argv, const std::string& input,
                   std::string& output) {
        packagetest::ScratchDir scratch;
        const auto inFile = scratch.Write("in", input);
        const auto outFile = scratch.Path() / "out";
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<char*> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0) environment.push_back(*entry);
        }
        environment.push_back(nullptr);
        const int inFd = ::open(inFile.c_str(), O_RDONLY | O_CLOEXEC);
        const int outFd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(inFd, 0);
            ::dup2(outFd, 1);
            ::execve(args[0], args.data(), environment.data());
            ::_exit(127);
        }
        ::close(inFd);
        ::close(outFd);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::ifstream file(outFile);
        output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    DatagramCollector m_socket{platform::kJournalSocketVariable};
    packagetest::ScratchDir m_folder;
    long long m_entries = 0;
    std::string m_export;
};

// The entries of one kind ("printer" or "run") of a history document.
inline std::vector<nlohmann::json> EntriesOf(const nlohmann::json& history, const char* kind) {
    std::vector<nlohmann::json> found;
    if (!history.is_object() || !history.contains("entries")) return found;
    for (const auto& entry : history["entries"]) {
        if (entry.value("kind", "") == kind) found.push_back(entry);
    }
    return found;
}

// The printer entry with this serial number; null when there is none.
inline nlohmann::json PrinterEntry(const nlohmann::json& history, const std::string& serial) {
    for (const auto& entry : EntriesOf(history, "printer")) {
        if (entry.value("serial", "") == serial) return entry;
    }
    return nullptr;
}

}  // namespace e2e
