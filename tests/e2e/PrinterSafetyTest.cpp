// SPDX-License-Identifier: MIT
// What must never happen to a printer, end to end: firmware for another
// printer that took the node, firmware chosen from a stale reply, two updaters
// interleaving on one printer (whatever session or user runs each), and a
// transfer cut short by a signal.

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/Codes.h"
#include "platform/PrinterLock.h"
#include "tests/e2e/RunFixture.h"

namespace e2e {
namespace {

using emulator::FaultKind;
using emulator::FaultSpec;

constexpr std::size_t kSlowDataLength = 256 * 1024;
// The data of kSlowDataLength takes two seconds: time for a second updater or
// a signal to arrive in the middle.
constexpr std::uint64_t kSlowLink = 128 * 1024;

FaultSpec CommandFault(FaultKind kind, std::uint64_t command) {
    FaultSpec fault;
    fault.kind = kind;
    fault.position = command;
    return fault;
}

class PrinterSafety : public UpdaterRun {
protected:
    Package::Firmware WriteSlowPackage() {
        m_package.WriteIni(IniOptions{});
        return m_package.AddFirmware("fw.bin", 2, 0, kSlowDataLength);
    }

    // An updater started without waiting, its standard error kept in a file of
    // its own; wrapper runs before it (env, setpriv), environment entries are
    // added to the testbed's.
    struct Started {
        pid_t pid = -1;
        std::filesystem::path errorFile;
        int status = -1;
        std::string standardError;
    };
    Started StartUpdater(const std::string& name, const std::vector<std::string>& wrapper,
                         const std::vector<std::string>& environment) {
        Started started;
        started.errorFile = m_package.Dir() / ("stderr-" + name + ".txt");
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"",
                                      started.errorFile.string()};
        argv.insert(argv.end(), wrapper.begin(), wrapper.end());
        argv.push_back(USBREFIRM_BINARY);
        started.pid = m_testbed->StartCommand(argv, m_package.Dir().string(), environment);
        return started;
    }
    static void AwaitEnd(Started& started) {
        started.status = WaitAtMost(started.pid);
        std::ostringstream text;
        text << std::ifstream(started.errorFile).rdbuf();
        started.standardError = text.str();
    }

    // Of two updaters started at once on printer 0: one updated it, the other
    // found it busy and said so in one line that names the printer and the
    // holder of its lock.
    void ExpectOneUpdatedOneRefused(Started& first, Started& second,
                                    const Package::Firmware& firmware) {
        AwaitEnd(first);
        AwaitEnd(second);
        m_records = m_testbed->Records();
        std::vector<int> statuses{first.status, second.status};
        std::sort(statuses.begin(), statuses.end());
        EXPECT_EQ(statuses,
                  (std::vector<int>{runresult::kSuccess, runresult::kCommunicationFailed}))
            << first.standardError << second.standardError;
        ExpectUpdatedWith(0, firmware);
        const Started& refused = first.status == runresult::kSuccess ? second : first;
        const Started& updated = first.status == runresult::kSuccess ? first : second;
        const std::string& line = refused.standardError;
        EXPECT_TRUE(
            line.starts_with("usbrefirm: printer " + m_testbed->DeviceNode(0) + ": process "))
            << line;
        EXPECT_NE(line.find(" holds its lock "), std::string::npos) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ(updated.standardError, "");
    }

    // Lets the user of wrapper (a setpriv command) reach the package and printer
    // 0: the testbed's folder, its socket for umockdev's preload and the
    // printer's terminal are root's alone. Whether that user can now read the
    // package and open the node.
    bool OpenTestbedTo(const std::vector<std::string>& wrapper) {
        namespace fs = std::filesystem;
        constexpr auto kReadable = fs::perms::others_read | fs::perms::others_exec;
        constexpr auto kWritable = fs::perms::others_read | fs::perms::others_write;
        std::error_code error;
        fs::permissions(m_package.Dir(), kReadable, fs::perm_options::add, error);
        fs::permissions(m_testbed->RootDir(), kReadable, fs::perm_options::add, error);
        for (const auto& entry : fs::directory_iterator(m_testbed->RootDir() + "/ioctl", error))
            fs::permissions(entry.path(), kWritable, fs::perm_options::add, error);
        const fs::path node = fs::canonical(m_testbed->RootDir() + m_testbed->DeviceNode(0), error);
        if (!error) fs::permissions(node, kWritable, fs::perm_options::add, error);
        std::vector<std::string> probe = wrapper;
        probe.insert(
            probe.end(),
            {"/bin/sh", "-c", "cat Refirm.ini >/dev/null && exec 3<>" + m_testbed->DeviceNode(0)});
        return m_testbed->RunCommand(probe, m_package.Dir().string()) == 0;
    }

    // Waits until the printer has taken some data; false when it never did
    // (the run ended or failed first).
    bool AwaitDataStarted() {
        for (int i = 0; i < 500; ++i) {
            const auto records = m_testbed->RecordsSoFar();
            if (records.at(0).dataReceived > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

// Device numbers are reused: another printer at the node after the checks
// must get neither the header nor the data chosen for the first one.
TEST_F(PrinterSafety, PrinterThatTookTheNodeReceivesNothing) {
    m_package.WriteIni(IniOptions{});
    m_package.AddFirmware("fw.bin", 2, 0, 4096);
    auto spec = ModelPrinter(0x0150, "SWAP1");
    spec.faults.push_back(CommandFault(FaultKind::kSwap, 1));
    AddPrinter(spec);

    EXPECT_EQ(RunUpdater(), runresult::kCommunicationFailed);
    ExpectQueriedOnly(0);
    EXPECT_TRUE(Record(0).header.empty());
    EXPECT_EQ(Record(0).dataReceived, 0u);
}

// Another unit with the same serial number (a second printer of the model
// with a cloned serial, say) takes the node after the checks: it must get
// neither the header nor the data chosen for the first unit, on either route.
struct SameSerialSwap {
    const char* name;
    emulator::Route route;
    std::uint64_t swapAt;                   // the command at which the new unit comes
    std::vector<std::string> commandsSeen;  // all that reached the node
};

void PrintTo(const SameSerialSwap& swap, std::ostream* out) { *out << swap.name; }

class SameSerialSwapTest : public PrinterSafety,
                           public testing::WithParamInterface<SameSerialSwap> {};

TEST_P(SameSerialSwapTest, TheNewUnitReceivesNothingOfTheTransfer) {
    const SameSerialSwap& swap = GetParam();
    m_package.WriteIni(IniOptions{});
    m_package.AddFirmware("fw.bin", 2, 0, 4096);
    auto spec = ModelPrinter(0x0150, "CLONE1");
    spec.route = swap.route;
    FaultSpec fault = CommandFault(FaultKind::kSwap, swap.swapAt);
    fault.swapSerial = "CLONE1";
    spec.faults.push_back(fault);
    AddPrinter(spec);

    EXPECT_EQ(RunUpdater(), runresult::kCommunicationFailed);
    EXPECT_EQ(Record(0).commands, swap.commandsSeen) << Record(0).ToJson();
    EXPECT_EQ(Record(0).dataReceived, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    BothRoutes, SameSerialSwapTest,
    testing::Values(
        SameSerialSwap{"UsblpAtTheHeader", emulator::Route::kUsblp, 1, {"status", "identity"}},
        SameSerialSwap{
            "UsblpAtTheData", emulator::Route::kUsblp, 2, {"status", "identity", "header"}},
        SameSerialSwap{"LibusbAtTheHeader", emulator::Route::kLibusb, 1, {"status", "identity"}},
        SameSerialSwap{
            "LibusbAtTheData", emulator::Route::kLibusb, 2, {"status", "identity", "header"}}),
    [](const testing::TestParamInfo<SameSerialSwap>& info) {
        return std::string(info.param.name);
    });

// The status reply carries the identity of version 0.99 behind it; the
// printer is at 2.00 and must get the firmware for 2.00.
TEST_F(PrinterSafety, StaleReplyBytesDoNotChooseTheFirmware) {
    IniOptions options;
    options.conditions = {Condition{"0x0099", "0x0099", "1", "for099.bin"},
                          Condition{"0x0200", "0x0200", "1", "for200.bin"}};
    m_package.WriteIni(options);
    m_package.AddFirmware("for099.bin", 1, 0, 2048);
    const auto forPrinter = m_package.AddFirmware("for200.bin", 2, 10, 4096);
    auto spec = ModelPrinter(0x0200, "STALE1");
    FaultSpec longReply = CommandFault(FaultKind::kLongReply, 0);
    longReply.staleVersion = 0x0099;
    spec.faults.push_back(longReply);
    AddPrinter(spec);

    EXPECT_EQ(RunUpdater(), runresult::kSuccess);
    ExpectUpdatedWith(0, forPrinter);
}

// Two updaters started at once on one printer: one updates it, the other
// finds it busy (communication failed) and sends it nothing.
TEST_F(PrinterSafety, TwoUpdatersAtOnceUpdateThePrinterOnce) {
    const auto firmware = WriteSlowPackage();
    auto spec = ModelPrinter(0x0150, "TWICE1");
    spec.bytesPerSecond = kSlowLink;
    AddPrinter(spec);

    const std::string dir = m_package.Dir().string();
    const pid_t first = m_testbed->StartCommand({USBREFIRM_BINARY}, dir);
    const pid_t second = m_testbed->StartCommand({USBREFIRM_BINARY}, dir);
    std::vector<int> statuses{WaitAtMost(first), WaitAtMost(second)};
    m_records = m_testbed->Records();

    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{runresult::kSuccess, runresult::kCommunicationFailed}));
    ExpectUpdatedWith(0, firmware);
}

// A desktop session's updater and one under sudo, cron or ssh (no session
// folder, or another one) lock the same file.
TEST_F(PrinterSafety, UpdatersOfDifferentSessionsMeetAtOneLock) {
    const auto firmware = WriteSlowPackage();
    auto spec = ModelPrinter(0x0150, "SESSIONS1");
    spec.bytesPerSecond = kSlowLink;
    AddPrinter(spec);
    const packagetest::ScratchDir session;

    Started inSession = StartUpdater("session", {}, {"XDG_RUNTIME_DIR=" + session.Path().string()});
    Started withoutSession = StartUpdater("plain", {"env", "-u", "XDG_RUNTIME_DIR"}, {});
    ExpectOneUpdatedOneRefused(inSession, withoutSession, firmware);
}

// A FIFO planted where the printer's lock file belongs: the updater neither
// waits on it nor reaches the printer, and says what to remove.
TEST_F(PrinterSafety, PlantedLockFileRefusesThePrinterAtOnce) {
    m_package.WriteIni(IniOptions{});
    m_package.AddFirmware("fw.bin", 2, 0, 4096);
    AddPrinter(ModelPrinter(0x0150, "PLANTED1"));
    const std::string lockFile = platform::LockFilePath("USB#VID_1A2B&PID_3C4D#PLANTED1");
    ASSERT_EQ(mkfifo(lockFile.c_str(), 0644), 0) << lockFile;

    const Ended ended = RunUpdaterUntilItEnds({}, {});
    m_records = m_testbed->Records();
    EXPECT_EQ(ended.status, runresult::kCommunicationFailed);
    ExpectUntouched(0);
    EXPECT_EQ(ended.standardError, "usbrefirm: printer " + m_testbed->DeviceNode(0) +
                                       ": its lock file " + lockFile +
                                       " is a FIFO, not a regular file: remove it as root (sudo "
                                       "rm " +
                                       lockFile + "), then run the update again\n");
    struct stat planted {};
    EXPECT_TRUE(stat(lockFile.c_str(), &planted) == 0 && S_ISFIFO(planted.st_mode));
}

// Root's updater and another user's lock the same file in the machine's lock
// folder, whichever of them created it. Needs root, to start the other user's
// updater, and a machine folder every user may create files in.
TEST_F(PrinterSafety, UpdatersOfDifferentUsersMeetAtOneLock) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run an updater as another user";
    struct stat folder {};
    if (stat("/run/lock", &folder) != 0 || (folder.st_mode & 01777) != 01777)
        GTEST_SKIP() << "/run/lock is not open to every user";
    const auto firmware = WriteSlowPackage();
    auto spec = ModelPrinter(0x0150, "USERS" + std::to_string(getpid()));
    spec.bytesPerSecond = kSlowLink;
    AddPrinter(spec);
    const std::vector<std::string> asNobody{"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};
    if (!OpenTestbedTo(asNobody)) GTEST_SKIP() << "another user cannot reach the printer";

    // An empty private folder is none: both lock in the machine's folder.
    const std::string machineFolder = std::string(platform::kLockDirectoryVariable) + "=";
    Started asRoot = StartUpdater("root", {}, {machineFolder});
    Started asOther = StartUpdater("other", asNobody, {machineFolder});
    ExpectOneUpdatedOneRefused(asRoot, asOther, firmware);

    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/run/lock", error)) {
        if (entry.path().filename().string().find(*spec.serial) != std::string::npos)
            std::filesystem::remove(entry.path(), error);
    }
}

// Started with its standard streams closed, the updater must not let the
// printer's node take descriptor 0, 1 or 2, where messages would reach the
// printer: they stand on /dev/null while the data goes.
TEST_F(PrinterSafety, ClosedStandardStreamsStandOnDevNull) {
    const auto firmware = WriteSlowPackage();
    auto spec = ModelPrinter(0x0150, "CLOSED1");
    spec.bytesPerSecond = kSlowLink;
    AddPrinter(spec);

    const pid_t updater = m_testbed->StartCommand(
        {"/bin/sh", "-c", "exec \"$@\" <&- >&- 2>&-", "sh", USBREFIRM_BINARY},
        m_package.Dir().string());
    const bool started = AwaitDataStarted();
    std::vector<std::string> streams;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        const std::string link =
            "/proc/" + std::to_string(updater) + "/fd/" + std::to_string(descriptor);
        char target[256] = {};
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        streams.emplace_back(length > 0 ? std::string(target, static_cast<std::size_t>(length))
                                        : std::string("(closed)"));
    }
    const int status = WaitAtMost(updater);
    m_records = m_testbed->Records();

    ASSERT_TRUE(started) << Record(0).ToJson();
    // The emulator's preload takes a low descriptor for its socket before
    // the program starts; whatever else stood there is /dev/null, never the
    // printer's node.
    for (const std::string& stream : streams) {
        EXPECT_TRUE(stream == "/dev/null" || stream.rfind("socket:", 0) == 0) << stream;
    }
    EXPECT_EQ(status, runresult::kSuccess);
    ExpectUpdatedWith(0, firmware);
    EXPECT_EQ(Record(0).strayBytes, 0u);
}

// A signal that ends the program (Ctrl-C, kill, the session's hang-up) in
// the middle of the data: the printer still receives every byte, the updater
// says so on standard error, then ends as the signal ends it.
class SignalDuringTheData : public PrinterSafety, public testing::WithParamInterface<int> {};

TEST_P(SignalDuringTheData, WaitsForTheLastByte) {
    const int signal = GetParam();
    const auto firmware = WriteSlowPackage();
    auto spec = ModelPrinter(0x0150, "TERM1");
    spec.bytesPerSecond = kSlowLink;
    AddPrinter(spec);

    const std::string errorFile = (m_package.Dir() / "stderr.txt").string();
    const pid_t updater = m_testbed->StartCommand(
        {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", errorFile, USBREFIRM_BINARY},
        m_package.Dir().string());
    const bool started = AwaitDataStarted();
    kill(updater, signal);
    const int status = WaitAtMost(updater);
    m_records = m_testbed->Records();
    std::ostringstream standardError;
    standardError << std::ifstream(errorFile).rdbuf();

    ASSERT_TRUE(started) << Record(0).ToJson();
    EXPECT_EQ(status, 128 + signal);
    ExpectUpdatedWith(0, firmware);
    EXPECT_NE(standardError.str().find("completed (every byte sent)"), std::string::npos)
        << standardError.str();
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, SignalDuringTheData,
                         testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string("SIG") + sigabbrev_np(info.param);
                         });

}  // namespace
}  // namespace e2e
