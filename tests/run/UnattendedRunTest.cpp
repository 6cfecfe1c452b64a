// SPDX-License-Identifier: MIT
// The unattended run with a file choice, on fake printers: which firmware each
// printer gets, the run result, how the file choice ended, and the wait.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/CConfig.h"
#include "config/Codes.h"
#include "printer/CUSBaccess.h"
#include "run/UnattendedRun.h"
#include "tests/config/ConfigFixture.h"
#include "tests/printer/FakeDevices.h"
#include "tests/printer/FirmwareFiles.h"

namespace {

struct ChoiceCase {
    const char* name;
    const char* multiple;
    std::size_t printers;
    const char* fileNum;
    bool withChooser;                                 // false: the silent run
    std::vector<std::optional<std::string>> answers;  // the user's answer per dialog shown
    std::int32_t result;
    FileChoice fileChoice;
    std::vector<std::string> firmwareSent;  // the file each updated printer got, in order
};

std::ostream& operator<<(std::ostream& out, const ChoiceCase& c) { return out << c.name; }

class UnattendedFileChoice : public ConfigFixture, public testing::WithParamInterface<ChoiceCase> {
protected:
    void AddPrinters(std::size_t count) { fake::AddReadyPrinters(m_table, m_devices, count); }

    // Each firmware file carries its own minor version, so the header a
    // printer received tells which file it was.
    void WriteFirmware(const std::string& name, std::uint8_t minor) {
        const auto image = fake::BuildFirmware({"!PGM", 0, 2, minor, 16});
        m_scratch.Write(name, std::string(image.begin(), image.end()));
        m_minorOf[minor] = name;
    }

    // The firmware file a printer received, by the minor version in its header.
    std::optional<std::string> FirmwareSentTo(std::size_t printer) {
        const auto& writes = m_devices.NodeAt("/dev/usb/lp" + std::to_string(printer)).writes;
        for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
            if (writes[i].size() == 7 && writes[i][1] == 0xF8) return m_minorOf[writes[i + 1][11]];
        }
        return std::nullopt;
    }

    fake::DeviceTable m_table;
    fake::DeviceFile m_devices;
    std::map<std::uint8_t, std::string> m_minorOf;
};

TEST_P(UnattendedFileChoice, SendsTheChosenFileAndEndsWithTheLastOutcome) {
    const ChoiceCase& c = GetParam();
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
    std::size_t asked = 0;
    std::vector<std::int32_t> waits;
    int updated = 0;
    UnattendedRunHooks hooks;
    if (c.withChooser) {
        hooks.chooseFile = [&](std::int32_t condition) {
            EXPECT_EQ(condition, 0);
            return c.answers.at(asked++);
        };
    }
    hooks.printerUpdated = [&] { ++updated; };
    hooks.wait = [&](std::int32_t seconds) { waits.push_back(seconds); };

    const UnattendedRunOutcome outcome = RunUnattendedUpdate(config, access, hooks);

    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.fileChoice, c.fileChoice);
    EXPECT_EQ(asked, c.withChooser ? c.answers.size() : 0u);
    std::vector<std::string> sent;
    for (std::size_t i = 0; i < c.printers; ++i) {
        if (auto file = FirmwareSentTo(i)) sent.push_back(*file);
    }
    EXPECT_EQ(sent, c.firmwareSent);
    EXPECT_EQ(updated, static_cast<int>(c.firmwareSent.size()));
    // The wait comes once, after the last printer, whenever one was updated.
    EXPECT_EQ(waits,
              c.firmwareSent.empty() ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{5});
}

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

}  // namespace
