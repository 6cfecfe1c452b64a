// SPDX-License-Identifier: MIT
#pragma once
// Runs the built updater in a package folder against emulated printers, with
// no display in the environment, and keeps what the printers received.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/PackageFixture.h"
#include "tools/emulator/PrinterEmulator.h"

namespace e2e {

// A printer of the package's model at the given version.
inline emulator::PrinterSpec ModelPrinter(std::uint16_t version, const std::string& serial) {
    emulator::PrinterSpec spec;
    spec.vendorId = kVendorId;
    spec.productId = kProductId;
    spec.serial = serial;
    spec.version = version;
    return spec;
}

// A fault that fires before command `position`, or at data byte `position`.
inline emulator::FaultSpec Fault(emulator::FaultKind kind, std::uint64_t position,
                                 bool atData = false) {
    emulator::FaultSpec fault;
    fault.kind = kind;
    fault.position = position;
    fault.atData = atData;
    return fault;
}

class UpdaterRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The runs without a window must not need one; a window mode must see none.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
    }

    int AddPrinter(const emulator::PrinterSpec& spec) {
        std::string error;
        const int index = m_testbed->AddPrinter(spec, &error);
        EXPECT_GE(index, 0) << error;
        return index;
    }

    // Runs the updater and returns its exit status; the wall time is kept.
    int RunUpdater() {
        const auto start = std::chrono::steady_clock::now();
        const int status = m_testbed->RunCommand({USBREFIRM_BINARY}, m_package.Dir().string());
        m_elapsed = std::chrono::steady_clock::now() - start;
        m_records = m_testbed->Records();
        return status;
    }

    // How a run that must end by itself ended: its exit status (-1 when it
    // had to be stopped) and what it wrote on standard output and error.
    struct Ended {
        int status = -1;
        std::string standardError;
        std::string standardOutput;
    };

    // Runs the updater with arguments and environment entries of its own. A
    // run that should end at once but is still going after kRunLimit is
    // stopped, so a program that hangs fails the test instead of holding it.
    Ended RunUpdaterUntilItEnds(const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment) {
        const std::string errorFile = (m_package.Dir() / "stderr.txt").string();
        const std::string outputFile = (m_package.Dir() / "stdout.txt").string();
        Ended ended;
        ended.status = RunUpdaterWithStreams(errorFile, outputFile, arguments, environment);
        ended.standardError = ReadText(errorFile);
        ended.standardOutput = ReadText(outputFile);
        return ended;
    }

    // The same with standard error on a new pseudo-terminal, as a person at a
    // terminal runs it; standardError is what the terminal showed, its line
    // ends as written.
    Ended RunUpdaterOnTerminal(const std::vector<std::string>& environment = {}) {
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(terminal, 0);
        EXPECT_EQ(grantpt(terminal), 0);
        EXPECT_EQ(unlockpt(terminal), 0);
        const std::string device = ptsname(terminal);
        // Held open here, so what the run showed stays readable after it ended.
        const int keep = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        const std::string outputFile = (m_package.Dir() / "stdout.txt").string();
        Ended ended;
        ended.status = RunUpdaterWithStreams(device, outputFile, {}, environment);
        fcntl(terminal, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) {
            ended.standardError.append(buffer, static_cast<std::size_t>(got));
        }
        std::erase(ended.standardError, '\r');  // the terminal's own CR before each LF
        ended.standardOutput = ReadText(outputFile);
        close(keep);
        close(terminal);
        return ended;
    }

    // Runs the updater with standard error and standard output on the named
    // files; its exit status.
    int RunUpdaterWithStreams(const std::string& errorPath, const std::string& outputPath,
                              const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment) {
        std::vector<std::string> argv{"/bin/sh", "-c", "o=$1; shift; exec \"$@\" 2>\"$0\" >\"$o\"",
                                      errorPath, outputPath, USBREFIRM_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const pid_t pid = m_testbed->StartCommand(argv, m_package.Dir().string(), environment);
        const int status = WaitAtMost(pid);
        m_records = m_testbed->Records();
        return status;
    }

    static std::string ReadText(const std::string& path) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }

    const emulator::PrinterRecord& Record(std::size_t index) const { return m_records.at(index); }

    // What a printer that was never touched shows.
    void ExpectUntouched(std::size_t index) const {
        EXPECT_TRUE(Record(index).commands.empty()) << Record(index).ToJson();
    }

    // Status and identity read, nothing sent.
    void ExpectQueriedOnly(std::size_t index) const {
        EXPECT_EQ(Record(index).commands, (std::vector<std::string>{"status", "identity"}))
            << Record(index).ToJson();
    }

    void ExpectUpdatedWith(std::size_t index, const Package::Firmware& firmware) const {
        const auto& record = Record(index);
        EXPECT_EQ(record.commands,
                  (std::vector<std::string>{"status", "identity", "header", "data"}))
            << record.ToJson();
        EXPECT_EQ(record.header, firmware.header);
        EXPECT_EQ(record.dataReceived, firmware.data.size());
        EXPECT_EQ(record.dataSha256, Sha256Hex(firmware.data));
    }

    double ElapsedSeconds() const { return std::chrono::duration<double>(m_elapsed).count(); }

    Package m_package;
    // A fresh testbed with no printers (one testbed at a time per process).
    void ResetTestbed() {
        m_testbed.reset();
        m_testbed = std::make_unique<emulator::Testbed>();
        m_records.clear();
    }

    // The printers in the order the updater handled them: by first contact.
    std::vector<std::size_t> HandlingOrder() const {
        std::vector<std::size_t> order;
        for (const auto& record : m_records) {
            if (record.firstContact >= 0) order.push_back(record.index);
        }
        std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            return Record(a).firstContact < Record(b).firstContact;
        });
        return order;
    }

    static constexpr std::chrono::seconds kRunLimit{30};
    static int WaitAtMost(pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (done < 0) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGKILL);
        emulator::Testbed::WaitCommand(pid);
        return -1;
    }

    std::unique_ptr<emulator::Testbed> m_testbed = std::make_unique<emulator::Testbed>();
    std::vector<emulator::PrinterRecord> m_records;
    std::chrono::steady_clock::duration m_elapsed{};
};

}  // namespace e2e
