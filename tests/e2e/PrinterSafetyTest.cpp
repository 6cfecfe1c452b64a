// What must never happen to a printer, end to end: firmware for another
// printer that took the node, firmware chosen from a stale reply, two updaters
// interleaving on one printer, and a transfer cut short by a signal.

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/Codes.h"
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
