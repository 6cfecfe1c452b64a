// SPDX-License-Identifier: MIT
// Which run the updater chooses, seen from outside: the silent run works with
// no display, a window mode without a display ends with 69 and touches no printer.

#include "tests/e2e/RunFixture.h"

#include "config/Codes.h"

namespace e2e {
namespace {

struct ModeCase {
    const char* name;
    std::optional<std::string> guiLevel;
    const char* conditionNum;  // nullptr: the number of conditions; "": absent
    std::vector<std::optional<std::string>> fileNums;  // one condition each
    int status;  // the silent run's result, or 69 for a window mode
};

std::ostream& operator<<(std::ostream& out, const ModeCase& c) { return out << c.name; }

class StartupMode : public UpdaterRun, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StartupMode, ChoosesTheRunByGuiLevelAndFileCounts) {
    const ModeCase& mode = GetParam();
    IniOptions options;
    options.guiLevel = mode.guiLevel;
    if (mode.conditionNum != nullptr) {
        options.conditionNumAbsent = *mode.conditionNum == '\0';
        if (!options.conditionNumAbsent) options.conditionNum = mode.conditionNum;
    }
    options.conditions.clear();
    for (const auto& fileNum : mode.fileNums) {
        Condition condition;
        condition.fileNum = fileNum;
        options.conditions.push_back(condition);
    }
    m_package.WriteIni(options);
    m_package.AddFirmware("fw.bin", 1, 10, 1024);
    AddPrinter(ModelPrinter(0x0105, "MODE1"));

    const int status = RunUpdater();

    EXPECT_EQ(status, mode.status);
    if (status == exitstatus::kNoDisplay) ExpectUntouched(0);
}

INSTANTIATE_TEST_SUITE_P(
    ModeTable, StartupMode,
    ::testing::Values(
        ModeCase{"SilentNoConditions", "-1", "0", {}, runresult::kSearchOrFirmwareFailed},
        ModeCase{"SilentConditionNumAbsent", "-1", "", {}, runresult::kSearchOrFirmwareFailed},
        ModeCase{"SilentConditionNumNegative", "-1", "-1", {}, runresult::kSuccess},
        ModeCase{"SilentOneFileEach", "-1", nullptr, {"1", "1"}, runresult::kSuccess},
        ModeCase{"HiddenOneAndZero", "-1", nullptr, {"1", "0"}, exitstatus::kNoDisplay},
        ModeCase{"HiddenOneAndMissing", "-1", nullptr, {"1", std::nullopt}, exitstatus::kNoDisplay},
        ModeCase{"HiddenThreeFiles", "-1", nullptr, {"3"}, exitstatus::kNoDisplay},
        // The first FILE_NUM other than 1 decides, whatever the count says.
        ModeCase{
            "HiddenHugeConditionCount", "-1", "2147483647", {"1", "2"}, exitstatus::kNoDisplay},
        ModeCase{"InteractiveGuiLevel0", "0", nullptr, {"1"}, exitstatus::kNoDisplay},
        ModeCase{"InteractiveGuiLevel1", "1", nullptr, {"1"}, exitstatus::kNoDisplay},
        ModeCase{"InteractiveGuiLevelMinus2", "-2", nullptr, {"1"}, exitstatus::kNoDisplay},
        ModeCase{
            "InteractiveGuiLevelAbsent", std::nullopt, nullptr, {"1"}, exitstatus::kNoDisplay}),
    [](const auto& info) { return std::string(info.param.name); });

// A display that is named but cannot be opened (a stale DISPLAY under sudo, a
// desktop session that ended), and Qt's own options on the command line: one
// line and 69, never Qt's abort or an invisible window that never ends.
struct DisplayCase {
    const char* name;
    std::vector<std::string> environment;
    std::vector<std::string> arguments;
};

std::ostream& operator<<(std::ostream& out, const DisplayCase& c) { return out << c.name; }

class UnusableDisplay : public UpdaterRun, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(UnusableDisplay, EndsWithOneLineAndTouchesNoPrinter) {
    IniOptions options;
    options.guiLevel = "0";
    m_package.WriteIni(options);
    m_package.AddFirmware("fw.bin", 1, 10, 1024);
    AddPrinter(ModelPrinter(0x0105, "DISPLAY1"));

    const Ended ended = RunUpdaterUntilItEnds(GetParam().arguments, GetParam().environment);

    EXPECT_EQ(ended.status, exitstatus::kNoDisplay);
    EXPECT_TRUE(ended.standardError.starts_with("usbrefirm: ")) << ended.standardError;
    EXPECT_EQ(std::count(ended.standardError.begin(), ended.standardError.end(), '\n'), 1)
        << ended.standardError;
    ExpectUntouched(0);
}

INSTANTIATE_TEST_SUITE_P(
    DisplayTable, UnusableDisplay,
    ::testing::Values(DisplayCase{"StaleX11Display", {"DISPLAY=:4711"}, {}},
                      DisplayCase{"X11PlatformWithoutDisplay", {"QT_QPA_PLATFORM=xcb"}, {}},
                      DisplayCase{"StaleWaylandDisplay", {"WAYLAND_DISPLAY=usbrefirm-none"}, {}},
                      // Qt must not read the command line: a path, as a launcher passes it.
                      DisplayCase{"PathArgument", {"DISPLAY=:4711"}, {"offscreen"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdaterRun, NoConfigurationFileAsksForAWindow) {
    AddPrinter(ModelPrinter(0x0105, "NOINI"));
    EXPECT_EQ(RunUpdater(), exitstatus::kNoDisplay);
    ExpectUntouched(0);
}

// With conditions absent the silent run's search has no match text: result 3,
// and the printer is never touched.
TEST_F(UpdaterRun, SilentRunWithoutConditionsFailsTheSearch) {
    AddPrinter(ModelPrinter(0x0105, "NOCOND"));
    for (const bool absent : {false, true}) {
        SCOPED_TRACE(absent ? "CONDITION_NUM absent" : "CONDITION_NUM=0");
        IniOptions options;
        options.conditions.clear();
        options.conditionNumAbsent = absent;
        m_package.WriteIni(options);
        EXPECT_EQ(RunUpdater(), runresult::kSearchOrFirmwareFailed);
        ExpectUntouched(0);
    }
}

}  // namespace
}  // namespace e2e
