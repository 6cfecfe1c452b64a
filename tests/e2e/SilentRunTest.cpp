// SPDX-License-Identifier: MIT
// The silent run's results end to end: the exit status, what each printer
// received, and the restart wait.

#include <signal.h>

#include <climits>
#include <cstdlib>

#include "config/Codes.h"
#include "tests/e2e/RunFixture.h"

namespace e2e {
namespace {

using emulator::FaultKind;
using emulator::FaultSpec;

class SilentRun : public UpdaterRun {
protected:
    // One condition, 1.00 to 1.99, with fw.bin (version 2.00, 64 KiB).
    Package::Firmware WriteSinglePackage(IniOptions options = {}) {
        m_package.WriteIni(options);
        return m_package.AddFirmware("fw.bin", 2, 0, 64 * 1024);
    }
};

TEST_F(SilentRun, UpdatesThePrinterAndWaitsForItsRestart) {
    IniOptions options;
    options.rfmTime = "1";
    const auto firmware = WriteSinglePackage(options);
    AddPrinter(ModelPrinter(0x0150, "OK1"));

    EXPECT_EQ(RunUpdater(), runresult::kSuccess);
    ExpectUpdatedWith(0, firmware);
    EXPECT_GE(ElapsedSeconds(), 1.0);
}

// Where the print system keeps usblp unbound there is no /dev/usb/lp* node:
// the printer is updated through its USB device node, its interface given
// back and the kernel driver that held it re-attached after every command,
// also the last one, which the printer's restart cuts off.
TEST_F(SilentRun, UpdatesAPrinterThatHasNoUsblpNode) {
    const auto firmware = WriteSinglePackage();
    auto printer = ModelPrinter(0x0150, "NOLP1");
    printer.route = emulator::Route::kLibusb;
    printer.kernelDriver = "vendor_printer";
    printer.restartAfter = std::chrono::milliseconds(200);
    AddPrinter(printer);

    EXPECT_EQ(RunUpdater(), runresult::kSuccess);
    ExpectUpdatedWith(0, firmware);
    const auto& record = Record(0);
    EXPECT_EQ(record.restarts, 1) << record.ToJson();
    EXPECT_GT(record.interfaceClaims, 0) << record.ToJson();
    EXPECT_EQ(record.interfaceReleases, record.interfaceClaims) << record.ToJson();
    EXPECT_EQ(record.driverReattaches, record.driverDetaches) << record.ToJson();
}

TEST_F(SilentRun, FirmwareNamedWithWindowsSeparatorsAndCaseIsFound) {
    IniOptions options;
    options.conditions[0].rfm = "  Fw\\P100.BIN  ";
    m_package.WriteIni(options);
    const auto firmware = m_package.AddFirmware("fw/p100.bin", 1, 20, 5000);
    AddPrinter(ModelPrinter(0x0150, "CASE1"));

    EXPECT_EQ(RunUpdater(), runresult::kSuccess);
    ExpectUpdatedWith(0, firmware);
}

TEST_F(SilentRun, NoPrinterGivesOne) {
    WriteSinglePackage();
    auto other = ModelPrinter(0x0150, "OTHER");
    other.productId = 0x9999;  // another model
    AddPrinter(other);

    EXPECT_EQ(RunUpdater(), runresult::kNoPrinter);
    ExpectUntouched(0);
}

TEST_F(SilentRun, TwoPrintersInSinglePrinterModeGiveOneAndNeitherIsTouched) {
    WriteSinglePackage();
    AddPrinter(ModelPrinter(0x0150, "TWO1"));
    AddPrinter(ModelPrinter(0x0150, "TWO2"));

    EXPECT_EQ(RunUpdater(), runresult::kNoPrinter);
    ExpectUntouched(0);
    ExpectUntouched(1);
}

// One printer, one package: the result and what the printer received.
struct SingleCase {
    const char* name;
    std::uint16_t version;
    std::vector<Condition> conditions;
    std::vector<FaultSpec> faults;
    bool notReady;
    int status;
    std::vector<std::string> commands;  // what the printer must have received
};

std::ostream& operator<<(std::ostream& out, const SingleCase& c) { return out << c.name; }

class SingleResult : public SilentRun, public ::testing::WithParamInterface<SingleCase> {};

TEST_P(SingleResult, EndsWithTheResultOfTheStepThatDecided) {
    const SingleCase& c = GetParam();
    IniOptions options;
    options.conditions = c.conditions;
    m_package.WriteIni(options);
    m_package.AddFirmware("fw.bin", 2, 0, 64 * 1024);
    m_package.WriteFile("bad.bin", std::string(127, 'x'));
    auto printer = ModelPrinter(c.version, "ONE");
    printer.notReady = c.notReady;
    printer.faults = c.faults;
    AddPrinter(printer);

    EXPECT_EQ(RunUpdater(), c.status);
    EXPECT_EQ(Record(0).commands, c.commands) << Record(0).ToJson();
}

const std::vector<std::string> kQueried{"status", "identity"};
const std::vector<std::string> kSent{"status", "identity", "header", "data"};
const Condition kFirstRange{"0x0100", "0x0199", "1", "fw.bin"};

Condition WithRfm(const char* rfm) {
    Condition condition = kFirstRange;
    condition.rfm = rfm;
    return condition;
}

INSTANTIATE_TEST_SUITE_P(
    ResultTable, SingleResult,
    ::testing::Values(
        SingleCase{"AtLowerBound", 0x0100, {kFirstRange}, {}, false, runresult::kSuccess, kSent},
        SingleCase{"AtUpperBound", 0x0199, {kFirstRange}, {}, false, runresult::kSuccess, kSent},
        SingleCase{"BelowEveryCondition",
                   0x0099,
                   {kFirstRange},
                   {},
                   false,
                   runresult::kVersionOutside,
                   kQueried},
        SingleCase{"AboveEveryCondition",
                   0x0200,
                   {kFirstRange, {"0x0300", "0x0399", "1", "fw.bin"}},
                   {},
                   false,
                   runresult::kVersionOutside,
                   kQueried},
        SingleCase{"SecondConditionChosen",
                   0x0310,
                   {kFirstRange, {"0x0300", "0x0399", "1", "fw.bin"}},
                   {},
                   false,
                   runresult::kSuccess,
                   kSent},
        SingleCase{"EmptyRfm",
                   0x0150,
                   {WithRfm("")},
                   {},
                   false,
                   runresult::kSearchOrFirmwareFailed,
                   kQueried},
        SingleCase{"MissingFirmwareFile",
                   0x0150,
                   {WithRfm("missing.bin")},
                   {},
                   false,
                   runresult::kSearchOrFirmwareFailed,
                   kQueried},
        SingleCase{"BadFirmwareFile",
                   0x0150,
                   {WithRfm("bad.bin")},
                   {},
                   false,
                   runresult::kSearchOrFirmwareFailed,
                   kQueried},
        SingleCase{"NotReady",
                   0x0150,
                   {kFirstRange},
                   {},
                   true,
                   runresult::kCommunicationFailed,
                   {"status"}},
        SingleCase{"StatusTimesOut",
                   0x0150,
                   {kFirstRange},
                   {Fault(FaultKind::kNoReply, 0)},
                   false,
                   runresult::kCommunicationFailed,
                   {"status"}},
        SingleCase{"IdentityTimesOut",
                   0x0150,
                   {kFirstRange},
                   {Fault(FaultKind::kNoReply, 1)},
                   false,
                   runresult::kCommunicationFailed,
                   kQueried},
        SingleCase{"UnpluggedDuringData",
                   0x0150,
                   {kFirstRange},
                   {Fault(FaultKind::kUnplug, 32 * 1024, true)},
                   false,
                   runresult::kCommunicationFailed,
                   kSent}),
    [](const auto& info) { return std::string(info.param.name); });

// A negative CONDITION_NUM: the printer is queried, nothing is sent, no wait.
TEST_F(SilentRun, NegativeConditionCountQueriesOnly) {
    IniOptions options;
    options.conditionNum = "-1";
    options.rfmTime = "30";
    WriteSinglePackage(options);
    AddPrinter(ModelPrinter(0x0150, "NEG1"));

    EXPECT_EQ(RunUpdater(), runresult::kSuccess);
    ExpectQueriedOnly(0);
    EXPECT_LT(ElapsedSeconds(), 30.0);
}

// With VERSIONCHECK off the first condition serves every printer.
TEST_F(SilentRun, VersionCheckOffTakesTheFirstCondition) {
    IniOptions options;
    options.versionCheck = "0";
    options.multiple = "1";
    options.conditions = {{"0x0300", "0x0300", "1", "first.bin"},
                          {"0x0000", "0xFFFF", "1", "second.bin"}};
    m_package.WriteIni(options);
    const auto first = m_package.AddFirmware("first.bin", 3, 0, 2048);
    m_package.AddFirmware("second.bin", 4, 0, 4096);
    AddPrinter(ModelPrinter(0x0105, "VC1"));
    AddPrinter(ModelPrinter(0x0990, "VC2"));

    EXPECT_EQ(RunUpdater(), runresult::kSuccess);
    ExpectUpdatedWith(0, first);
    ExpectUpdatedWith(1, first);
}

// Several-printer mode handles the printers in the system's enumeration order.
// A probe run (no conditions: every printer queried, none updated) learns that
// order for two printers; the real run then gets a fresh testbed with the same
// device paths, so the printer handled first is the one the test intends.
class SeveralPrinters : public SilentRun {
protected:
    // Adds two printers so that `first` is handled first; returns their
    // indexes in handling order.
    std::pair<std::size_t, std::size_t> AddInHandlingOrder(const emulator::PrinterSpec& first,
                                                           const emulator::PrinterSpec& second) {
        IniOptions probe;
        probe.multiple = "1";
        probe.conditionNum = "-1";
        m_package.WriteIni(probe);
        AddPrinter(ModelPrinter(0x0150, "PROBE0"));
        AddPrinter(ModelPrinter(0x0150, "PROBE1"));
        EXPECT_EQ(RunUpdater(), runresult::kSuccess);
        const auto order = HandlingOrder();
        EXPECT_EQ(order.size(), 2u);
        const bool zeroFirst = order.empty() || order[0] == 0;

        ResetTestbed();
        AddPrinter(zeroFirst ? first : second);
        AddPrinter(zeroFirst ? second : first);
        return zeroFirst ? std::pair<std::size_t, std::size_t>{0, 1}
                         : std::pair<std::size_t, std::size_t>{1, 0};
    }

    Package::Firmware WriteSeveralPackage() {
        IniOptions options;
        options.multiple = "1";
        options.rfmTime = "1";
        return WriteSinglePackage(options);
    }
};

TEST_F(SeveralPrinters, LaterSuccessReplacesEarlierFailureAndWaits) {
    auto notReady = ModelPrinter(0x0150, "FIRST");
    notReady.notReady = true;
    const auto [first, second] = AddInHandlingOrder(notReady, ModelPrinter(0x0150, "SECOND"));
    const auto firmware = WriteSeveralPackage();

    EXPECT_EQ(RunUpdater(), runresult::kSuccess);
    EXPECT_EQ(Record(first).commands, std::vector<std::string>{"status"});
    ExpectUpdatedWith(second, firmware);
    EXPECT_GE(ElapsedSeconds(), 1.0);
}

TEST_F(SeveralPrinters, APrinterItMayNotOpenGetsOneLineNamingItsNodeAndTheFix) {
    auto denied = ModelPrinter(0x0150, "DENIED");
    denied.faults.push_back(Fault(FaultKind::kDenied, 0));
    const auto [first, second] = AddInHandlingOrder(denied, ModelPrinter(0x0150, "ALLOWED"));
    const auto firmware = WriteSeveralPackage();

    const Ended ended = RunUpdaterUntilItEnds({}, {});
    // The result stays what the run's steps decide: the later update wins.
    EXPECT_EQ(ended.status, runresult::kSuccess);
    ExpectUntouched(first);
    ExpectUpdatedWith(second, firmware);
    const std::string expected = "usbrefirm: no permission to open the printer " +
                                 m_testbed->DeviceNode(first) + ": install the udev rule ";
    EXPECT_EQ(ended.standardError.rfind(expected, 0), 0u) << ended.standardError;
    EXPECT_NE(ended.standardError.find("group lp"), std::string::npos) << ended.standardError;
    EXPECT_EQ(std::count(ended.standardError.begin(), ended.standardError.end(), '\n'), 1)
        << ended.standardError;
}

// A reader of standard error that has gone (a closed terminal, a log pipe
// whose reader ended) costs only the lost line: the next printer is updated.
TEST_F(SeveralPrinters, AGoneReaderOfStandardErrorDoesNotEndTheRun) {
    auto denied = ModelPrinter(0x0150, "DENIED");
    denied.faults.push_back(Fault(FaultKind::kDenied, 0));
    const auto [first, second] = AddInHandlingOrder(denied, ModelPrinter(0x0150, "ALLOWED"));
    const auto firmware = WriteSeveralPackage();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]);
    const std::string writeEnd = std::to_string(pipeEnds[1]);

    // Started with SIGPIPE's default action, as from a terminal or a service.
    const auto saved = signal(SIGPIPE, SIG_DFL);
    const pid_t updater = m_testbed->StartCommand(
        {"/bin/bash", "-c", "exec \"$@\" 2>&" + writeEnd + " " + writeEnd + ">&-", "sh",
         USBREFIRM_BINARY},
        m_package.Dir().string());
    signal(SIGPIPE, saved);
    close(pipeEnds[1]);
    const int status = WaitAtMost(updater);
    m_records = m_testbed->Records();

    EXPECT_EQ(status, runresult::kSuccess);
    ExpectUntouched(first);
    ExpectUpdatedWith(second, firmware);
}

TEST_F(SeveralPrinters, LaterVersionOutsideReplacesSuccessAndStillWaits) {
    const auto [first, second] =
        AddInHandlingOrder(ModelPrinter(0x0150, "FIRST"), ModelPrinter(0x0250, "SECOND"));
    const auto firmware = WriteSeveralPackage();

    EXPECT_EQ(RunUpdater(), runresult::kVersionOutside);
    ExpectUpdatedWith(first, firmware);
    ExpectQueriedOnly(second);
    EXPECT_GE(ElapsedSeconds(), 1.0);
}

// The first printer restarts after its update and is back, under a new node,
// while the second one is still receiving its data: the run updates each
// printer once and never returns to the one that came back.
TEST_F(SeveralPrinters, PrinterBackFromItsRestartDuringTheNextUpdateIsLeftAlone) {
    auto restarting = ModelPrinter(0x0150, "RESTARTS");
    restarting.restartAfter = std::chrono::milliseconds(20);
    auto slow = ModelPrinter(0x0150, "SLOW");
    slow.bytesPerSecond = 128 * 1024;  // half a second for the 64 KiB
    const auto [first, second] = AddInHandlingOrder(restarting, slow);
    const auto firmware = WriteSeveralPackage();

    EXPECT_EQ(RunUpdater(), runresult::kSuccess);
    ExpectUpdatedWith(first, firmware);
    ExpectUpdatedWith(second, firmware);
    EXPECT_EQ(Record(first).restarts, 1);
    EXPECT_TRUE(Record(first).present) << Record(first).ToJson();
    EXPECT_EQ(Record(first).version, 0x0200);
    // It was back before the second printer's data was complete.
    EXPECT_LT(Record(first).commandDoneAt.back() + 20 * 1000, Record(second).commandDoneAt.back());
}

TEST_F(SeveralPrinters, NegativeConditionCountQueriesEveryPrinterAndReportsFailures) {
    auto notReady = ModelPrinter(0x0150, "FIRST");
    notReady.notReady = true;
    const auto [first, second] = AddInHandlingOrder(notReady, ModelPrinter(0x0150, "SECOND"));
    IniOptions options;
    options.multiple = "1";
    options.conditionNum = "-1";
    m_package.WriteIni(options);

    EXPECT_EQ(RunUpdater(), runresult::kCommunicationFailed);
    EXPECT_EQ(Record(first).commands, std::vector<std::string>{"status"});
    ExpectQueriedOnly(second);
}

// A package folder whose absolute path is longer than PATH_MAX: only relative
// paths reach it, so it is entered step by step, moving the package down.
TEST_F(SilentRun, PackageDeeperThanPathMaxRunsSilently) {
    const auto firmware = WriteSinglePackage();
    AddPrinter(ModelPrinter(0x0150, "DEEP1"));
    const std::string component(200, 'd');
    const int levels = PATH_MAX / static_cast<int>(component.size() + 1) + 1;
    const std::string descend = "for i in $(seq " + std::to_string(levels) + "); do mkdir " +
                                component + " && mv Refirm.ini fw.bin " + component +
                                "/ && cd -P " + component + " || exit 99; done; exec \"$0\"";

    const int status = m_testbed->RunCommand({"/bin/sh", "-c", descend, USBREFIRM_BINARY},
                                             m_package.Dir().string());
    m_records = m_testbed->Records();

    EXPECT_EQ(status, runresult::kSuccess);
    ExpectUpdatedWith(0, firmware);
    EXPECT_EQ(std::system(("rm -rf " + (m_package.Dir() / component).string()).c_str()), 0);
}

}  // namespace
}  // namespace e2e
