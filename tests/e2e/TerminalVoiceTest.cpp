// SPDX-License-Identifier: MIT
// What the silent run says on standard error: a line per printer and a
// closing line on a terminal; nothing for a script when the run succeeded,
// and one line naming the failure when it did not.

#include <algorithm>
#include <string>

#include "config/Codes.h"
#include "tests/e2e/RunFixture.h"

namespace e2e {
namespace {

using emulator::FaultKind;

// Every test starts from the same written package and adds its own printers, so a test that adds
// none runs against an empty system. Expected texts are compared whole, so any change of wording
// in the updater has to be repeated here.
class TerminalVoice : public UpdaterRun {
protected:
    // One condition, 1.00 to 1.99, with fw.bin (version 2.00).
    void SetUp() override {
        UpdaterRun::SetUp();
        m_package.WriteIni({});
        m_firmware = m_package.AddFirmware("fw.bin", 2, 0, 20000);
    }

    // The device node is asked from the testbed, not written out. The wording is English, so the
    // Japanese test builds its own text around the node.
    std::string PrinterName(std::size_t index, const std::string& serial) const {
        return "printer " + m_testbed->DeviceNode(index) + " (serial number " + serial + ")";
    }

    // Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
    static std::size_t LineCount(const std::string& text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    Package::Firmware m_firmware;
};

TEST_F(TerminalVoice, ATerminalGetsALinePerPrinterAndTheRunResult) {
    AddPrinter(ModelPrinter(0x0150, "TTY1"));

    // LC_ALL and LC_MESSAGES take precedence over LANG, and an empty value counts as unset.
    // Clearing both lets LANG alone pick the language, whatever the caller's environment holds.
    const Ended ended = RunUpdaterOnTerminal({"LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES="});

    EXPECT_EQ(ended.status, runresult::kSuccess);
    EXPECT_EQ(
        ended.standardError,
        "usbrefirm: " + PrinterName(0, "TTY1") +
            ": updated from Ver. 1.50 to Ver. 2.00\n"
            "usbrefirm: done, exit status 0 (updated, or nothing to do): 1 printer updated\n");
}

TEST_F(TerminalVoice, AJapaneseTerminalGetsTheLinesInJapanese) {
    AddPrinter(ModelPrinter(0x0150, "TTY1"));

    const Ended ended = RunUpdaterOnTerminal({"LANG=ja_JP.UTF-8", "LC_ALL=", "LC_MESSAGES="});

    EXPECT_EQ(ended.status, runresult::kSuccess);
    EXPECT_EQ(ended.standardError,
              "usbrefirm: プリンタ " + m_testbed->DeviceNode(0) +
                  " (シリアル番号 TTY1): Ver. 1.50 から Ver. 2.00 に更新しました\n"
                  "usbrefirm: 終了、終了ステータス 0 (更新済み、または何もすることなし): 1 "
                  "台を更新しました\n");
}

TEST_F(TerminalVoice, ASuccessfulRunSaysNothingToAFileOrAPipe) {
    AddPrinter(ModelPrinter(0x0150, "QUIET1"));
    const Ended toFile = RunUpdaterUntilItEnds({}, {});
    EXPECT_EQ(toFile.status, runresult::kSuccess);
    EXPECT_EQ(toFile.standardError, "");

    // A fresh testbed makes QUIET2 printer 0, so the checks below see the piped run and not the
    // first one.
    ResetTestbed();
    AddPrinter(ModelPrinter(0x0150, "QUIET2"));
    const std::string piped = (m_package.Dir() / "piped.txt").string();
    // After -c and the script, sh takes the next argument as $0 (the output file) and the rest as
    // "$@" (the updater). Redirections apply from left to right: standard error joins the pipe
    // first, then standard output is discarded. In the other order both would be discarded and the
    // file would be empty whatever the updater said.
    const pid_t pid = m_testbed->StartCommand(
        {"/bin/sh", "-c", "\"$@\" 2>&1 >/dev/null | cat >\"$0\"", piped, USBREFIRM_BINARY},
        m_package.Dir().string());
    // A pipeline returns the status of its last command, here cat, so this 0 does not show that
    // the updater succeeded; the printer's record does.
    EXPECT_EQ(WaitAtMost(pid), 0);
    m_records = m_testbed->Records();
    ExpectUpdatedWith(0, m_firmware);
    std::ostringstream text;
    text << std::ifstream(piped).rdbuf();
    EXPECT_EQ(text.str(), "");
}

// The fault this fixes: exit status 4 and not a word.
TEST_F(TerminalVoice, AWriteErrorIsNamedInOneLineWhereNobodyWatches) {
    auto printer = ModelPrinter(0x0150, "EIO1");
    printer.faults.push_back(Fault(FaultKind::kWriteError, 8192, true));
    AddPrinter(printer);

    const Ended ended = RunUpdaterUntilItEnds({}, {"LANG=C"});

    EXPECT_EQ(ended.status, runresult::kCommunicationFailed);
    EXPECT_EQ(ended.standardError,
              "usbrefirm: failed, exit status 4 (printer communication "
              "failed): " +
                  PrinterName(0, "EIO1") +
                  ": sending the firmware data failed; the printer may "
                  "need the update again\n");
    EXPECT_EQ(LineCount(ended.standardError), 1u);
}

// The package from SetUp is complete and no printer is added, so the search itself runs and ends
// with status 1.
TEST_F(TerminalVoice, NoPrinterIsNamedWhereNobodyWatches) {
    const Ended ended = RunUpdaterUntilItEnds({}, {"LANG=C"});

    EXPECT_EQ(ended.status, runresult::kNoPrinter);
    EXPECT_EQ(ended.standardError,
              "usbrefirm: failed, exit status 1 (no suitable printer): no printer of the "
              "package's model is connected\n");
}

}  // namespace
}  // namespace e2e
