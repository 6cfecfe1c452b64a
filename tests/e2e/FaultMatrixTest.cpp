// SPDX-License-Identifier: MIT
// The printer fault matrix in the runs without a main window, the built
// program against emulated printers: every fault ends the run with the
// communication result, within the printer's time-outs, and the printer
// receives nothing after its failure.

#include "tests/e2e/FaultMatrix.h"

#include <string>
#include <vector>

#include "config/Codes.h"
#include "tests/e2e/RunFixture.h"

namespace e2e {
namespace {

using faults::FaultCase;

// How a package makes the program take a run.
enum class RunMode { kSilent, kHidden };

class UnattendedFault : public UpdaterRun, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Runs the program on a package for the mode's run in its folder against one printer
    // at 1.50 with the case's fault; a run that outlasts every time-out it can
    // meet is stopped and gives -1.
    int RunWithFault(RunMode mode, emulator::Route route = emulator::Route::kUsblp) {
        IniOptions options;
        if (mode == RunMode::kHidden) {
            // A condition that offers a choice makes the hidden-window run;
            // the printer's own condition has one file, so nothing is asked.
            options.conditions = {Condition{},
                                  Condition{"0x0200", "0x0299", "2", "fw.bin,other.bin"}};
        }
        m_package.WriteIni(options);
        m_package.AddFirmware("fw.bin", 2, 0, faults::kFirmwareLength);
        auto printer = ModelPrinter(0x0150, "FAULTY");
        printer.faults = {faults::SpecOf(GetParam())};
        printer.route = route;
        if (route == emulator::Route::kLibusb) printer.kernelDriver = "vendor_printer";
        AddPrinter(printer);
        std::vector<std::string> environment;
        if (mode == RunMode::kHidden) environment.push_back("QT_QPA_PLATFORM=offscreen");
        const pid_t pid =
            m_testbed->StartCommand({USBREFIRM_BINARY}, m_package.Dir().string(), environment);
        const int status = WaitAtMost(pid);
        m_records = m_testbed->Records();
        return status;
    }
};

// One table per run, on the same cases.
class SilentRunFault : public UnattendedFault {};
class HiddenRunFault : public UnattendedFault {};
class LibusbRouteFault : public UnattendedFault {};

TEST_P(SilentRunFault, EndsWithCommunicationFailure) {
    EXPECT_EQ(RunWithFault(RunMode::kSilent), runresult::kCommunicationFailed);
    faults::ExpectNothingAfterTheFault(GetParam(), Record(0));
}

TEST_P(HiddenRunFault, EndsWithCommunicationFailure) {
    EXPECT_EQ(RunWithFault(RunMode::kHidden), runresult::kCommunicationFailed);
    faults::ExpectNothingAfterTheFault(GetParam(), Record(0));
}

// A printer without a usblp node meets the same faults through libusb; it
// gets its interface back, and its kernel driver, whatever the fault.
TEST_P(LibusbRouteFault, EndsWithCommunicationFailureAndGivesTheInterfaceBack) {
    EXPECT_EQ(RunWithFault(RunMode::kSilent, emulator::Route::kLibusb),
              runresult::kCommunicationFailed);
    const emulator::PrinterRecord& record = Record(0);
    faults::ExpectNothingAfterTheFault(GetParam(), record);
    EXPECT_GT(record.interfaceClaims, 0) << record.ToJson();
    EXPECT_EQ(record.interfaceReleases, record.interfaceClaims) << record.ToJson();
    EXPECT_EQ(record.driverReattaches, record.driverDetaches) << record.ToJson();
}

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
    return faults::CaseName(info.param);
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, SilentRunFault, ::testing::ValuesIn(faults::AllCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(FaultMatrix, HiddenRunFault, ::testing::ValuesIn(faults::AllCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(FaultMatrix, LibusbRouteFault, ::testing::ValuesIn(faults::AllCases()),
                         CaseName);

}  // namespace
}  // namespace e2e
