// SPDX-License-Identifier: MIT
// The updater's command line in a silent package's folder with a printer
// attached: help and version print and end, a wrong option is refused; none
// of them sends the printer anything. Arguments that are not options are
// ignored, so the update runs as without them.

#include "config/Codes.h"
#include "tests/e2e/RunFixture.h"
#include "usbrefirm/Version.h"

namespace e2e {
namespace {

struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* output;  // the start of standard output
    const char* error;   // the start of standard error
};

std::ostream& operator<<(std::ostream& out, const ArgumentCase& c) { return out << c.name; }

const std::string kVersionLine = std::string("usbrefirm ") + usbrefirm::kVersion + "\n";

class CommandLine : public UpdaterRun, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(CommandLine, AnswersWithoutTouchingThePrinter) {
    const ArgumentCase& c = GetParam();
    m_package.WriteIni(IniOptions{});
    m_package.AddFirmware("fw.bin", 2, 0, 1024);
    AddPrinter(ModelPrinter(0x0150, "ARGS1"));

    const Ended ended = RunUpdaterUntilItEnds(c.arguments, {});

    EXPECT_EQ(ended.status, c.status);
    EXPECT_TRUE(ended.standardOutput.starts_with(c.output)) << ended.standardOutput;
    EXPECT_TRUE(ended.standardError.starts_with(c.error)) << ended.standardError;
    if (c.status == exitstatus::kUsage) {
        EXPECT_NE(ended.standardError.find("usage: usbrefirm"), std::string::npos);
    }
    ExpectUntouched(0);
}

INSTANTIATE_TEST_SUITE_P(
    ArgumentTable, CommandLine,
    ::testing::Values(
        ArgumentCase{"LongHelp", {"--help"}, 0, "usage: usbrefirm", ""},
        ArgumentCase{"ShortHelp", {"-h"}, 0, "usage: usbrefirm", ""},
        ArgumentCase{"LongVersion", {"--version"}, 0, kVersionLine.c_str(), ""},
        ArgumentCase{"ShortVersion", {"-V"}, 0, kVersionLine.c_str(), ""},
        ArgumentCase{"PathThenHelp", {"/tmp/Refirm.ini", "-h"}, 0, "usage: usbrefirm", ""},
        ArgumentCase{"Unknown", {"--bogus"}, exitstatus::kUsage, "", "usbrefirm: unknown option"},
        // A refused option wins over help: nothing half-understood is run.
        ArgumentCase{"HelpThenUnknown", {"--help", "-x"}, exitstatus::kUsage, "", "usbrefirm: "},
        ArgumentCase{"LoneDash", {"-"}, exitstatus::kUsage, "", "usbrefirm: "},
        // Qt's own options are refused too: the toolkit never reads the command line.
        ArgumentCase{
            "QtPlatform", {"-platform", "offscreen"}, exitstatus::kUsage, "", "usbrefirm: "}),
    [](const auto& info) { return std::string(info.param.name); });

// A launcher or script that passes the package's path keeps working.
TEST_F(UpdaterRun, ArgumentsThatAreNotOptionsAreIgnored) {
    m_package.WriteIni(IniOptions{});
    const auto firmware = m_package.AddFirmware("fw.bin", 2, 0, 1024);
    AddPrinter(ModelPrinter(0x0150, "ARGS2"));

    const Ended ended = RunUpdaterUntilItEnds({(m_package.Dir() / "Refirm.ini").string()}, {});

    EXPECT_EQ(ended.status, runresult::kSuccess) << ended.standardError;
    ExpectUpdatedWith(0, firmware);
}

}  // namespace
}  // namespace e2e
