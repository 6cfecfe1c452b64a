// SPDX-License-Identifier: MIT
// What the updater records in the system journal, read back with
// usbrefirm-tool history: one entry per printer, one per run, in the silent and
// the hidden-window run; and where no journal can be reached, the update
// goes on as without one.

#include <optional>

#include "config/Codes.h"
#include "tests/e2e/JournalCollector.h"
#include "tests/e2e/RunFixture.h"

namespace e2e {
namespace {

using emulator::FaultKind;

// Fixture for the tests that read entries back. Its collector takes what the updater sends during
// the test body; History() then turns those datagrams into a journal file and runs usbrefirm-tool
// on it, so the checks cover both the writing and the reading side.
class Journal : public UpdaterRun {
protected:
    void SetUp() override {
        UpdaterRun::SetUp();
        // The base SetUp has to run first, since the skip returns from this function. A skip here
        // also keeps the test body from running.
        if (!JournalCollector::CanWriteJournalFiles()) {
            GTEST_SKIP() << kJournalRemote << " is missing (scripts/install-deps installs it)";
        }
    }

    // The firmware file's SHA-256, as sha256sum gives it.
    static std::string FileSha256(const Package::Firmware& firmware) {
        // Header first, then data: AddFirmware writes the file in this order, and any other order
        // would give a different digest.
        std::vector<std::uint8_t> file = firmware.header;
        file.insert(file.end(), firmware.data.begin(), firmware.data.end());
        return Sha256Hex(file);
    }

    // The trailing slash is part of the expected value, because the package field is compared as a
    // whole string.
    std::string PackageFolder() const { return m_package.Dir().string() + "/"; }

    // GoogleTest builds a new fixture for each test, so the collector starts without entries and
    // is there before SetUp and the updater run.
    JournalCollector m_journal;
};

// What differs from printer to printer; mode and digest are passed separately. The result is a
// number here but text in the entry, so it is compared through std::to_string.
struct PrinterExpectation {
    const char* serial;
    const char* versionBefore;
    const char* outcome;
    int result;
    bool firmwareSent;  // header and data (some of it) went out
};

// Checks one printer entry of a history document. PrinterEntry gives null for a serial that is not
// there, and value() throws on anything but an object, so the ASSERT comes before the field
// checks. It leaves only this helper; the calling test goes on with its next printer.
void ExpectPrinterEntry(const nlohmann::json& entry, const PrinterExpectation& expected,
                        const std::string& mode, const std::string& sha256) {
    SCOPED_TRACE(expected.serial);
    ASSERT_TRUE(entry.is_object());
    // The empty default turns a missing key into a failed comparison instead of an exception.
    EXPECT_EQ(entry.value("mode", ""), mode);
    EXPECT_EQ(entry.value("model", ""), "TEST-MODEL");
    EXPECT_TRUE(entry.value("deviceNode", "").starts_with("/dev/usb/lp")) << entry.dump();
    EXPECT_EQ(entry.value("route", ""), "usblp");
    EXPECT_EQ(entry.value("versionBefore", ""), expected.versionBefore);
    EXPECT_EQ(entry.value("outcome", ""), expected.outcome);
    EXPECT_EQ(entry.value("result", ""), std::to_string(expected.result));
    // A printer that fails in the middle of its data still has the firmware fields. One turned
    // away by its version must not have the digest.
    if (expected.firmwareSent) {
        EXPECT_EQ(entry.value("firmwareVersion", ""), "2.00");
        EXPECT_EQ(entry.value("firmwareSha256", ""), sha256);
        EXPECT_TRUE(entry.value("firmwareFile", "").ends_with("/fw.bin")) << entry.dump();
    } else {
        EXPECT_FALSE(entry.contains("firmwareSha256")) << entry.dump();
    }
}

// Three printers: updated, failing in the middle of its data, and at a
// version outside every condition; updated in one silent run of the updater,
// or at once by usbrefirm-tool update, whose run result is the gravest.
struct ThreePrinterRun {
    const char* mode;
    std::vector<std::string> command;  // in the package folder; empty: the updater
};

// Lets GoogleTest print the parameter by its mode in failure messages.
void PrintTo(const ThreePrinterRun& run, std::ostream* out) { *out << run.mode; }

class JournalOfThree : public Journal, public ::testing::WithParamInterface<ThreePrinterRun> {};

TEST_P(JournalOfThree, RecordsEachPrinterAndTheRun) {
    const std::string mode = GetParam().mode;
    IniOptions options;
    options.multiple = "1";
    options.rfmTime = "0";
    m_package.WriteIni(options);
    // 64 KiB of data, well above the 16 KiB given to the fault below, so the second printer's
    // failure falls inside the data and its outcome is data-failed.
    const auto firmware = m_package.AddFirmware("fw.bin", 2, 0, 64 * 1024);
    AddPrinter(ModelPrinter(0x0150, "JOURNAL1"));
    auto failing = ModelPrinter(0x0160, "JOURNAL2");
    failing.faults = {Fault(FaultKind::kWriteError, 16 * 1024, true)};
    AddPrinter(failing);
    AddPrinter(ModelPrinter(0x0300, "JOURNAL3"));

    // Both ways of running work on the same package and printers, so the checks below are shared
    // and only the mode differs.
    const int status = GetParam().command.empty()
                           ? RunUpdater()
                           : m_testbed->RunCommand(GetParam().command, m_package.Dir().string());
    // Only the tool's status is fixed here. The updater's own status is checked further down,
    // against the result in the run's entry.
    if (!GetParam().command.empty()) EXPECT_EQ(status, runresult::kCommunicationFailed);

    const nlohmann::json history = m_journal.History();
    // Output that is no JSON parses to a discarded value, not an object. The message then shows
    // the raw entries received, which tells a missing entry from a failed reading.
    ASSERT_TRUE(history.is_object()) << m_journal.TakeEntries();
    EXPECT_EQ(history["format"], 1);
    EXPECT_TRUE(history["error"].is_null());
    ASSERT_EQ(EntriesOf(history, "printer").size(), 3u) << history.dump();
    const std::string sha256 = FileSha256(firmware);
    ExpectPrinterEntry(PrinterEntry(history, "JOURNAL1"),
                       {"JOURNAL1", "1.50", "updated", runresult::kSuccess, true}, mode, sha256);
    ExpectPrinterEntry(PrinterEntry(history, "JOURNAL2"),
                       {"JOURNAL2", "1.60", "data-failed", runresult::kCommunicationFailed, true},
                       mode, sha256);
    ExpectPrinterEntry(PrinterEntry(history, "JOURNAL3"),
                       {"JOURNAL3", "3.00", "version-outside", runresult::kVersionOutside, false},
                       mode, sha256);
    EXPECT_EQ(PrinterEntry(history, "JOURNAL1").value("package", ""), PackageFolder());

    const auto runs = EntriesOf(history, "run");
    ASSERT_EQ(runs.size(), 1u) << history.dump();
    EXPECT_EQ(runs[0].value("mode", ""), mode);
    // Ties the journal to the process: the recorded result has to be the exit status the caller
    // saw.
    EXPECT_EQ(runs[0].value("result", ""), std::to_string(status));
    EXPECT_EQ(runs[0].value("printers", ""), "3");
    EXPECT_EQ(runs[0].value("updated", ""), "1");
    // Both times are strings and compared as such, which matches their order in time as long as
    // both are written in the same form and width.
    EXPECT_LE(runs[0].value("runStart", ""), runs[0].value("runEnd", ""));
    // The run's entry comes after its printers'.
    EXPECT_EQ(history["entries"].back().value("kind", ""), "run");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, JournalOfThree,
    ::testing::Values(ThreePrinterRun{"silent", {}},
                      ThreePrinterRun{"station",
                                      {USBREFIRM_TOOL_BINARY, "update", "--yes", "--parallel",
                                       "3"}}),
    [](const auto& info) { return std::string(info.param.mode); });

// One updated printer leaves two entries, its own and the run's. So no filter gives 2, its serial
// gives 1 because the run's entry is not picked, and another serial gives 0. A start in 2000 keeps
// both and one in 2999 neither. The serial is given once as a separate argument and once after an
// equals sign.
TEST_F(Journal, HistoryPicksBySerialAndTime) {
    m_package.WriteIni(IniOptions{});
    m_package.AddFirmware("fw.bin", 2, 0, 1024);
    AddPrinter(ModelPrinter(0x0150, "PICK1"));
    ASSERT_EQ(RunUpdater(), runresult::kSuccess);

    struct Pick {
        std::vector<std::string> options;
        std::size_t entries;
    };
    for (const Pick& pick :
         {Pick{{}, 2}, Pick{{"--serial", "PICK1"}, 1}, Pick{{"--serial=OTHER"}, 0},
          Pick{{"--since", "2000-01-01"}, 2}, Pick{{"--since", "2999-01-01 00:00"}, 0}}) {
        SCOPED_TRACE(::testing::PrintToString(pick.options));
        // Each pick can read the same run again, because the collector keeps the text of the
        // entries it has taken and History() builds the journal file anew.
        const nlohmann::json history = m_journal.History(pick.options);
        ASSERT_TRUE(history.is_object());
        EXPECT_EQ(history["entries"].size(), pick.entries) << history.dump();
    }
}

// No file choice comes up (the printer's condition has one file), so the
// hidden-window run quits by itself on the offscreen platform.
TEST_F(Journal, HiddenRunRecordsItsPrinterAndTheRun) {
    IniOptions options;
    // The second condition, for 2.00 to 2.99, names two files and so calls for the hidden-window
    // run. The printer at 1.50 comes under the first.
    options.conditions = {Condition{}, Condition{"0x0200", "0x0299", "2", "fw.bin,other.bin"}};
    m_package.WriteIni(options);
    const auto firmware = m_package.AddFirmware("fw.bin", 2, 0, 4096);
    AddPrinter(ModelPrinter(0x0150, "HIDDENJ"));

    const int status = m_testbed->RunCommand({USBREFIRM_BINARY}, m_package.Dir().string(),
                                             {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_EQ(status, runresult::kSuccess);

    const nlohmann::json history = m_journal.History();
    ExpectPrinterEntry(PrinterEntry(history, "HIDDENJ"),
                       {"HIDDENJ", "1.50", "updated", runresult::kSuccess, true}, "hidden",
                       FileSha256(firmware));
    const auto runs = EntriesOf(history, "run");
    ASSERT_EQ(runs.size(), 1u) << history.dump();
    EXPECT_EQ(runs[0].value("mode", ""), "hidden");
    EXPECT_EQ(runs[0].value("result", ""), "0");
}

// Without a journal the entries go to syslog, one line each; with neither
// the update goes on as without them.
TEST_F(UpdaterRun, WithoutAJournalEntriesGoToSyslogOrNowhere) {
    for (const bool syslogRuns : {true, false}) {
        SCOPED_TRACE(syslogRuns ? "syslog" : "neither");
        // Each pass needs its own testbed, so that printer 0 below is the one added in this pass.
        ResetTestbed();
        packagetest::ScratchDir folder;
        // A name in a fresh folder where nothing is created, so no socket can be reached under it.
        const std::string missing = (folder.Path() / "no-socket").string();
        ::setenv(platform::kJournalSocketVariable, missing.c_str(), 1);
        ::setenv(platform::kSyslogSocketVariable, missing.c_str(), 1);
        std::optional<DatagramCollector> syslog;
        // Has to come after the setenv calls: the collector uses the same variable, and a later
        // setenv would point the updater away from it again.
        if (syslogRuns) syslog.emplace(platform::kSyslogSocketVariable);
        m_package.WriteIni(IniOptions{});
        const auto firmware = m_package.AddFirmware("fw.bin", 2, 0, 64 * 1024);
        AddPrinter(ModelPrinter(0x0150, "NOJOURNAL"));

        EXPECT_EQ(RunUpdater(), runresult::kSuccess);
        ExpectUpdatedWith(0, firmware);
        if (syslog) {
            const auto lines = syslog->Take();
            // The printer's line comes first, then the run's. The ASSERT guards the indexing
            // below.
            ASSERT_EQ(lines.size(), 2u);
            // 14 is the syslog priority: facility user (1) times 8 plus severity informational
            // (6).
            EXPECT_TRUE(lines[0].starts_with("<14>usbrefirm[")) << lines[0];
            // The spaces on both sides make the match cover the whole field, not just the start of
            // a longer value.
            EXPECT_NE(lines[0].find(" USBREFIRM_SERIAL=NOJOURNAL "), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find(" USBREFIRM_OUTCOME=updated "), std::string::npos) << lines[0];
            EXPECT_EQ(lines[0].find('\n'), std::string::npos) << lines[0];
            EXPECT_NE(lines[1].find(" USBREFIRM_RESULT=0 "), std::string::npos) << lines[1];
        }
        // The collector goes before the variables are cleared, so the next pass starts with
        // neither set.
        syslog.reset();
        ::unsetenv(platform::kJournalSocketVariable);
        ::unsetenv(platform::kSyslogSocketVariable);
    }
}

}  // namespace
}  // namespace e2e
