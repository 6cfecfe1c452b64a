// SPDX-License-Identifier: MIT
// The unattended run with a file choice, on fake printers: which firmware each
// printer gets, the run result, how the file choice ended, and the wait.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/CConfig.h"
#include "config/Codes.h"
#include "platform/UpdateJournal.h"
#include "printer/CUSBaccess.h"
#include "run/UnattendedRun.h"
#include "run/UpdateRecord.h"
#include "tests/config/ConfigFixture.h"
#include "tests/printer/FakeDevices.h"
#include "tests/printer/FirmwareFiles.h"

namespace {

// These tests run the unattended update with a scripted answer in place of the file dialog, then
// find out from the bytes each fake printer received which file it got. The fixture holds the fake
// devices and a map from minor version to file name, which ties a received header back to the file
// written earlier. Ini, firmware files and printers must be in place before the configuration is
// loaded and the run starts. A second test uses the same fixture with a journal that keeps its
// entries, and checks what is recorded when no firmware goes out.
struct ChoiceCase {
    const char* name;
    const char* multiple;
    std::size_t printers;
    const char* fileNum;
    bool withChooser;                                 // false: the silent run
    // An answer is a file name, and nullopt stands for a cancelled dialog. The number of answers
    // is also the number of dialogs the run must show.
    std::vector<std::optional<std::string>> answers;  // the user's answer per dialog shown
    std::int32_t result;
    // With several printers this follows the last dialog: cancelled then confirmed ends as
    // Confirmed, and updated then cancelled ends as Cancelled.
    FileChoice fileChoice;
    // A printer that got nothing leaves no gap here. In FirstCancelledSecondConfirmed the list is
    // just b.bin, although it was the second printer that received it.
    std::vector<std::string> firmwareSent;  // the file each updated printer got, in order
};

// Lets GoogleTest name the row in a failure message instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const ChoiceCase& c) { return out << c.name; }

class UnattendedFileChoice : public ConfigFixture, public testing::WithParamInterface<ChoiceCase> {
protected:
    void AddPrinters(std::size_t count) { fake::AddReadyPrinters(m_table, m_devices, count); }

    // Each firmware file carries its own minor version, so the header a
    // printer received tells which file it was.
    void WriteFirmware(const std::string& name, std::uint8_t minor) {
        const auto image = fake::BuildFirmware({"!PGM", 0, 2, minor, 16});
        m_scratch.Write(name, std::string(image.begin(), image.end()));
        // Each file in a test needs a minor version of its own. A second file with the same one
        // would replace the first name in the map, and the two could no longer be told apart.
        m_minorOf[minor] = name;
    }

    // The firmware file a printer received, by the minor version in its header.
    std::optional<std::string> FirmwareSentTo(std::size_t printer) {
        // These are the writes the fake node took during the run, in order, so this helper is
        // useful only after the run has ended.
        const auto& writes = m_devices.NodeAt("/dev/usb/lp" + std::to_string(printer)).writes;
        // The bound is written as i + 1 < size because the body reads the write after i. It also
        // holds for a printer with no writes at all, where size() - 1 would wrap round to a huge
        // number.
        for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
            // A write of 7 bytes with 0xF8 in second place is the header command, and the write
            // after it is the header, whose byte 11 holds the minor version. For b.bin, written
            // with minor version 2, that byte is 2 and the map gives back "b.bin". A minor version
            // that no file was given yields an empty name, which matches no expected file. The
            // length is tested first so that index 1 exists.
            if (writes[i].size() == 7 && writes[i][1] == 0xF8) return m_minorOf[writes[i + 1][11]];
        }
        // No header command went out, so this printer counts as having received no firmware.
        return std::nullopt;
    }

    // GoogleTest builds a new fixture object for each case, so devices, recorded writes and the
    // map start empty every time.
    fake::DeviceTable m_table;
    fake::DeviceFile m_devices;
    std::map<std::uint8_t, std::string> m_minorOf;
};

TEST_P(UnattendedFileChoice, SendsTheChosenFileAndEndsWithTheLastOutcome) {
    const ChoiceCase& c = GetParam();
    // RFM_TIME=5 is the wait checked at the end. The RFM value has spaces around its names and a
    // trailing comma on purpose for the rows where FILE_NUM is 0 or 1: the whole value is then
    // taken as one path, and no such file was written.
    WriteIni(LoadableIni(
        std::string("GUILEVEL=-1\nRFM_TIME=5\nCONDITION_NUM=1\nMULTIPLE=") + c.multiple + "\n",
        std::string("[PX-1]\nVID=0x1A2B\nPID=0x3C4D\nDRIVER_NAME=usblp\n"
                    "VERSIONCHECK=1\n[CONDITION1]\nFILE_NUM=") +
            c.fileNum + "\nRFM= b.bin , a.bin,\n"));
    WriteFirmware("a.bin", 1);
    WriteFirmware("b.bin", 2);
    AddPrinters(c.printers);

    CConfig config;
    config.Load();
    CUSBaccess access(m_table, m_devices);
    // Serves both as the index of the next answer and as the count of dialogs shown.
    std::size_t asked = 0;
    std::vector<std::int32_t> waits;
    int updated = 0;
    UnattendedRunHooks hooks;
    // Leaving chooseFile unset is what makes the run silent; there is no separate switch for it.
    if (c.withChooser) {
        hooks.chooseFile = [&](std::int32_t condition) {
            // Conditions are counted from zero here, so the section CONDITION1 arrives as 0.
            EXPECT_EQ(condition, 0);
            // at() throws if the run asks more often than the row allows, instead of reading past
            // the end. Asking too seldom shows up in the count checked after the run.
            return c.answers.at(asked++);
        };
    }
    hooks.printerUpdated = [&] { ++updated; };
    // Records the seconds asked for instead of sleeping, so the case takes no real time and a
    // second wait would be noticed.
    hooks.wait = [&](std::int32_t seconds) { waits.push_back(seconds); };

    const UnattendedRunOutcome outcome = RunUnattendedUpdate(config, access, hooks);

    // The result follows the last printer too. In FirstUpdatedSecondCancelled lp0 gets a.bin, yet
    // the run ends with kCancelled because the dialog for lp1 was cancelled.
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.fileChoice, c.fileChoice);
    EXPECT_EQ(asked, c.withChooser ? c.answers.size() : 0u);
    std::vector<std::string> sent;
    // Goes through the printers by node number, which gives the order that firmwareSent is written
    // in.
    for (std::size_t i = 0; i < c.printers; ++i) {
        if (auto file = FirmwareSentTo(i)) sent.push_back(*file);
    }
    EXPECT_EQ(sent, c.firmwareSent);
    // The hook's count is checked against the files found in the devices' writes, so an update
    // announced but not sent, or sent but not announced, fails the case.
    EXPECT_EQ(updated, static_cast<int>(c.firmwareSent.size()));
    // The wait comes once, after the last printer, whenever one was updated.
    EXPECT_EQ(waits,
              c.firmwareSent.empty() ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{5});
}

// In FirstUpdatedSecondCancelled one update is enough for the wait: the hook counts 1 and the
// recorded waits are {5}, although the result is kCancelled. Rows with an empty firmwareSent must
// record no wait at all.
INSTANTIATE_TEST_SUITE_P(Choices, UnattendedFileChoice,
                         testing::Values(ChoiceCase{"Confirmed",
                                                    "0",
                                                    1,
                                                    "2",
                                                    true,
                                                    {"a.bin"},
                                                    runresult::kSuccess,
                                                    FileChoice::Confirmed,
                                                    {"a.bin"}},
                                         ChoiceCase{"Cancelled",
                                                    "0",
                                                    1,
                                                    "2",
                                                    true,
                                                    {std::nullopt},
                                                    runresult::kCancelled,
                                                    FileChoice::Cancelled,
                                                    {}},
                                         ChoiceCase{"FirstCancelledSecondConfirmed",
                                                    "1",
                                                    2,
                                                    "2",
                                                    true,
                                                    {std::nullopt, "b.bin"},
                                                    runresult::kSuccess,
                                                    FileChoice::Confirmed,
                                                    {"b.bin"}},
                                         ChoiceCase{"FirstUpdatedSecondCancelled",
                                                    "1",
                                                    2,
                                                    "2",
                                                    true,
                                                    {"a.bin", std::nullopt},
                                                    runresult::kCancelled,
                                                    FileChoice::Cancelled,
                                                    {"a.bin"}},
                                         // One file (or none counted) is never asked for: the whole
                                         // RFM value is the path, which here names no file.
                                         ChoiceCase{"OneFileNotAsked",
                                                    "0",
                                                    1,
                                                    "1",
                                                    true,
                                                    {},
                                                    runresult::kSearchOrFirmwareFailed,
                                                    FileChoice::NotShown,
                                                    {}},
                                         ChoiceCase{"ZeroFilesNotAsked",
                                                    "0",
                                                    1,
                                                    "0",
                                                    true,
                                                    {},
                                                    runresult::kSearchOrFirmwareFailed,
                                                    FileChoice::NotShown,
                                                    {}},
                                         // The silent run never asks, whatever FILE_NUM says.
                                         ChoiceCase{"SilentRunNeverAsks",
                                                    "0",
                                                    1,
                                                    "2",
                                                    false,
                                                    {},
                                                    runresult::kSearchOrFirmwareFailed,
                                                    FileChoice::NotShown,
                                                    {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps the entries a run records.
class RecordingJournal final : public platform::IUpdateJournal {
public:
    void Record(const platform::JournalEntry& entry) override { entries.push_back(entry); }

    // The value of a field of entry n; nullopt when the entry has no such field.
    std::optional<std::string> Field(std::size_t n, const std::string& name) const {
        // The first field with the name wins. at() throws for an entry that does not exist, so
        // check the number of entries before asking for fields.
        for (const auto& [fieldName, value] : entries.at(n)) {
            if (fieldName == name) return value;
        }
        return std::nullopt;
    }

    // Kept in the order of recording, which the test relies on to tell printer entries from the
    // run's entry.
    std::vector<platform::JournalEntry> entries;
};

// What the record holds where no firmware went out: a file chosen but not
// loadable, a choice cancelled; then the run's entry.
TEST_F(UnattendedFileChoice, RecordsPrintersThatGotNoFirmware) {
    // This is a plain TEST_F on a parameterized fixture, so there is no parameter and the body
    // must not call GetParam. No firmware file is written either, since no printer is meant to get
    // one.
    WriteIni(LoadableIni("GUILEVEL=-1\nCONDITION_NUM=1\nMULTIPLE=1\n",
                         "[PX-1]\nVID=0x1A2B\nPID=0x3C4D\nDRIVER_NAME=usblp\n"
                         "VERSIONCHECK=1\n[CONDITION1]\nFILE_NUM=2\nRFM=a.bin,b.bin\n"));
    AddPrinters(2);
    CConfig config;
    config.Load();
    CUSBaccess access(m_table, m_devices);
    // The first printer is given a file that does not exist, the second a cancelled dialog. With
    // MULTIPLE=1 the failure on the first does not keep the second from being asked.
    std::vector<std::optional<std::string>> answers{"missing.bin", std::nullopt};
    std::size_t asked = 0;
    RecordingJournal journal;
    UnattendedRunHooks hooks;
    hooks.chooseFile = [&](std::int32_t) { return answers.at(asked++); };
    hooks.wait = [](std::int32_t) {};
    // The hooks hold only a pointer, so the journal must live until the run has returned.
    hooks.journal = &journal;
    hooks.mode = RunMode::Hidden;

    EXPECT_EQ(RunUnattendedUpdate(config, access, hooks).result, runresult::kCancelled);

    // An ASSERT, because the checks below read entries 0 to 2: one for each of the two printers,
    // then one for the run.
    ASSERT_EQ(journal.entries.size(), 3u);
    // n is both the entry's place and the printer's number, so entry 1 must name /dev/usb/lp1 and
    // SN1.
    for (std::size_t n : {0u, 1u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(journal.Field(n, "MESSAGE_ID"), platform::kPrinterMessageId);
        EXPECT_EQ(journal.Field(n, "USBREFIRM_MODE"), "hidden");
        EXPECT_EQ(journal.Field(n, "USBREFIRM_DEVICE_NODE"), "/dev/usb/lp" + std::to_string(n));
        EXPECT_EQ(journal.Field(n, "USBREFIRM_SERIAL"), "SN" + std::to_string(n));
        EXPECT_EQ(journal.Field(n, "USBREFIRM_VERSION_BEFORE"), "1.50");
        // nullopt means the field is absent, which is different from a field with an empty value.
        EXPECT_EQ(journal.Field(n, "USBREFIRM_FIRMWARE_SHA256"), std::nullopt);
        EXPECT_EQ(journal.Field(n, "USBREFIRM_FIRMWARE_VERSION"), std::nullopt);
    }
    // A printer's entry carries its own result, here 3 for the failed load, while the run's entry
    // below carries the 10 of the cancelled choice that came last.
    EXPECT_EQ(journal.Field(0, "USBREFIRM_OUTCOME"), "load-failed");
    EXPECT_EQ(journal.Field(0, "USBREFIRM_RESULT"), "3");
    // Only the end of the path is compared because the scratch folder has a different name each
    // time. value_or turns a missing field into a failed check instead of an exception.
    EXPECT_TRUE(journal.Field(0, "USBREFIRM_FIRMWARE_FILE").value_or("").ends_with("/missing.bin"));
    EXPECT_EQ(journal.Field(1, "USBREFIRM_OUTCOME"), "choice-cancelled");
    // A cancelled dialog yields no file name, so the field is left out, whereas the failed load
    // still records the file that was chosen.
    EXPECT_EQ(journal.Field(1, "USBREFIRM_FIRMWARE_FILE"), std::nullopt);
    EXPECT_EQ(journal.Field(2, "MESSAGE_ID"), platform::kRunMessageId);
    EXPECT_EQ(journal.Field(2, "USBREFIRM_RESULT"), "10");
    // Counts the printers the run dealt with, whether or not they were updated; the updated ones
    // have a field of their own.
    EXPECT_EQ(journal.Field(2, "USBREFIRM_PRINTERS"), "2");
    EXPECT_EQ(journal.Field(2, "USBREFIRM_UPDATED"), "0");
}

}  // namespace
