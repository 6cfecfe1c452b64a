// SPDX-License-Identifier: MIT
// The hidden-window run of the built program on the offscreen platform, where
// no file choice is shown: the program quits by itself, and its exit status is
// the run result the window kept.

#include "tests/e2e/RunFixture.h"

#include "config/Codes.h"

namespace e2e {
namespace {

struct HiddenCase {
    const char* name;
    const char* multiple;
    int printers;
    std::uint16_t version;  // of every printer
    const char* chosenFileNum;
    int status;
    bool updated;
};

std::ostream& operator<<(std::ostream& out, const HiddenCase& c) { return out << c.name; }

class HiddenRunExit : public UpdaterRun, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenRunExit, QuitsByItselfWithTheRunResult) {
    const HiddenCase& c = GetParam();
    IniOptions options;
    options.multiple = c.multiple;
    // The first condition takes 1.00 to 1.99; the second offers a choice, so
    // the run is the hidden-window run.
    Condition offersChoice{"0x0200", "0x0299", "2", "fw.bin,other.bin"};
    options.conditions = {Condition{"0x0100", "0x0199", c.chosenFileNum, "fw.bin"}, offersChoice};
    m_package.WriteIni(options);
    const auto firmware = m_package.AddFirmware("fw.bin", 1, 10, 4096);
    for (int i = 0; i < c.printers; ++i) {
        AddPrinter(ModelPrinter(c.version, "HIDDEN" + std::to_string(i)));
    }

    const int status = m_testbed->RunCommand({USBREFIRM_BINARY}, m_package.Dir().string(),
                                             {"QT_QPA_PLATFORM=offscreen"});
    m_records = m_testbed->Records();

    EXPECT_EQ(status, c.status);
    for (int i = 0; i < c.printers; ++i) {
        if (c.updated) {
            ExpectUpdatedWith(static_cast<std::size_t>(i), firmware);
        } else {
            ExpectQueriedOnly(static_cast<std::size_t>(i));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Results, HiddenRunExit,
    ::testing::Values(
        HiddenCase{"NoPrinterSingle", "0", 0, 0x0105, "1", runresult::kNoPrinter, false},
        HiddenCase{"NoPrinterSeveral", "1", 0, 0x0105, "1", runresult::kNoPrinter, false},
        HiddenCase{"OneFileUpdated", "0", 1, 0x0105, "1", runresult::kSuccess, true},
        HiddenCase{"NoFileNumberUpdated", "0", 1, 0x0105, "0", runresult::kSuccess, true},
        HiddenCase{"SeveralUpdated", "1", 2, 0x0105, "1", runresult::kSuccess, true},
        HiddenCase{"VersionOutside", "0", 1, 0x0305, "1", runresult::kVersionOutside, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Under sudo, cron or ssh there is no XDG_RUNTIME_DIR: the window toolkit's
// notice about it is not the user's business. The run's own line stays.
TEST_F(UpdaterRun, AHiddenRunWithoutARuntimeFolderSaysOnlyItsOwnLine) {
    IniOptions options;
    options.conditions = {Condition{"0x0100", "0x0199", "2", "fw.bin,other.bin"}};
    m_package.WriteIni(options);
    unsetenv("XDG_RUNTIME_DIR");

    const Ended ended = RunUpdaterUntilItEnds({}, {"QT_QPA_PLATFORM=offscreen", "LANG=C"});

    EXPECT_EQ(ended.status, runresult::kNoPrinter);
    const std::string line =
        "usbrefirm: failed, exit status 1 (no suitable printer): no printer of the package's "
        "model is connected\n";
#ifdef NDEBUG
    EXPECT_EQ(ended.standardError, line);
#else
    // Debug builds keep every toolkit message.
    EXPECT_TRUE(ended.standardError.ends_with(line)) << ended.standardError;
#endif
}

}  // namespace
}  // namespace e2e
