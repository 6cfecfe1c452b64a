// SPDX-License-Identifier: MIT
// What the unattended run says, on fake printers: a line per printer and a
// closing line when a person watches, one line naming a failure when nobody
// does, nothing for a script's successful run; in English or Japanese.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "config/CConfig.h"
#include "config/Codes.h"
#include "printer/AccessAdvice.h"
#include "printer/CUSBaccess.h"
#include "run/RunVoice.h"
#include "run/UnattendedRun.h"
#include "tests/config/ConfigFixture.h"
#include "tests/printer/FakeDevices.h"
#include "tests/printer/FirmwareFiles.h"
#include "tests/support/PackageScratch.h"

namespace {

// Each table row plays one unattended update against fake devices and checks both the run's result
// and the text it produced. The ini, the firmware file and the fake printers are set up first,
// then the row's fault is planted on lp0, and then the run starts. The voice and the refusal hook
// append to the same vector, so the comparison covers the order between the two as well as the
// words. A second printer, where a row has one, stays free of faults.
enum class Fault { None, DataWrite, NotReady, Denied };

// One row of the table. The text in multiple goes into the ini as the MULTIPLE value, and lines
// holds the complete output in order, so an empty list demands silence.
struct VoiceCase {
    const char* name;
    const char* multiple;
    std::size_t printers;
    Fault fault;  // on the first printer
    RunVoice::Audience audience;
    const char* lang;
    std::int32_t result;
    std::vector<std::string> lines;
};

// GoogleTest prints a parameter through this operator when a case fails. Without it the struct
// would appear as a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const VoiceCase& c) { return out << c.name; }

// Stands for the line that names a node the user may not open, and the fix.
constexpr const char* kDeniedNotice = "(no permission notice)";

// WithParamInterface adds only the parameter, because ConfigFixture already brings the
// testing::Test base. TestWithParam here would bring in a second one.
class RunVoiceTest : public ConfigFixture, public testing::WithParamInterface<VoiceCase> {};

TEST_P(RunVoiceTest, SaysWhatTheRunDidAsMuchAsItsReaderNeeds) {
    const VoiceCase& c = GetParam();
    // The guard must stay a named local: it puts the old locale variables back when it is
    // destroyed, and both the run and the expected notice below need the row's language.
    const auto language = packagetest::EnvGuard::Lang(c.lang);
    WriteIni(LoadableIni(
        std::string("GUILEVEL=-1\nRFM_TIME=0\nCONDITION_NUM=1\nMULTIPLE=") + c.multiple + "\n",
        "[PX-1]\nVID=0x1A2B\nPID=0x3C4D\nDRIVER_NAME=usblp\n"
        "[CONDITION1]\nFILE_NUM=1\nRFM=fw.bin\n"));
    // The 2 and the 1 are the version that the expected lines show as "Ver. 2.01". Changing them
    // here means changing those lines too.
    const auto image = fake::BuildFirmware({"!PGM", 0, 2, 1, 5000});
    // The name must match RFM=fw.bin in the ini. Building the string from a pair of iterators
    // keeps zero bytes in the image.
    m_scratch.Write("fw.bin", std::string(image.begin(), image.end()));
    fake::DeviceTable table;
    fake::DeviceFile devices;
    // Numbering starts at 0: the first printer is /dev/usb/lp0 with serial number SN0, the second
    // lp1 with SN1.
    fake::AddReadyPrinters(table, devices, c.printers);
    // The key counts writes from one: status 1, identity 2, header command 3, header 4, data
    // command 5. If the run ever sends another command before the data, the number must move with
    // it, or the fault hits a different step and the expected text no longer fits.
    if (c.fault == Fault::DataWrite) {
        // The fifth write is the data command: status, identity, header command, header.
        devices.NodeAt("/dev/usb/lp0").writeFaults[5] = {0, EIO};
    } else if (c.fault == Fault::Denied) {
        // The open itself fails, so this is the fault that brings the permission notice through
        // the printerRefused hook.
        devices.NodeAt("/dev/usb/lp0").openError = EACCES;
    } else if (c.fault == Fault::NotReady) {
        // Here the printer does answer, and the content of its reply stops the run before any
        // firmware goes out.
        devices.NodeAt("/dev/usb/lp0").statusReply = fake::StatusReply(0x80);
    }

    CConfig config;
    config.Load();
    CUSBaccess access(table, devices);
    std::vector<std::string> lines;
    // The callback only collects the lines. The audience decides which of them are spoken, so the
    // same successful run gives two lines for Person, one for Launcher and none for Script.
    RunVoice voice([&](const std::string& line) { lines.push_back(line); }, c.audience);
    UnattendedRunHooks hooks;
    hooks.voice = &voice;
    // The refusal notice bypasses the voice and would otherwise be missing from the compared
    // output.
    hooks.printerRefused = [&](const std::string& notice) { lines.push_back(notice); };
    hooks.wait = [](std::int32_t) {};

    EXPECT_EQ(RunUnattendedUpdate(config, access, hooks).result, c.result);
    // The parameter is const, so the placeholder is swapped in a copy. The real notice is asked
    // for here, under the same language setting as the run, and rows without the placeholder pass
    // through unchanged.
    std::vector<std::string> expected = c.lines;
    std::replace(expected.begin(), expected.end(), std::string(kDeniedNotice),
                 access_advice::DeniedNotice("/dev/usb/lp0"));
    // Comparing whole vectors makes a missing, extra or reordered line fail the case.
    EXPECT_EQ(lines, expected);
}

const std::string kUpdated =
    "usbrefirm: printer /dev/usb/lp0 (serial number SN0): updated from Ver. 1.50 to Ver. 2.01";
// Kept without the "usbrefirm: " prefix because it is used in two places: straight after the
// prefix on a terminal, and after the exit status in a script's single failure line.
const std::string kDataFailed =
    "printer /dev/usb/lp0 (serial number SN0): sending the firmware data failed; the printer "
    "may need the update again";

// MULTIPLE decides what two printers mean. With "1", a write error on lp0 does not stop lp1, and
// the run ends in success with 1 printer updated; with "0", two printers end the run with
// kNoPrinter and neither is updated. The last argument makes each row's name part of the test
// name, so names must be unique and hold only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Runs, RunVoiceTest,
    testing::Values(
        VoiceCase{
            "UpdatedOnATerminal",
            "0",
            1,
            Fault::None,
            RunVoice::Audience::Person,
            "C",
            runresult::kSuccess,
            {kUpdated,
             "usbrefirm: done, exit status 0 (updated, or nothing to do): 1 printer updated"}},
        VoiceCase{"UpdatedForAScript",
                  "0",
                  1,
                  Fault::None,
                  RunVoice::Audience::Script,
                  "C",
                  runresult::kSuccess,
                  {}},
        VoiceCase{
            "UpdatedForALauncher",
            "0",
            1,
            Fault::None,
            RunVoice::Audience::Launcher,
            "C",
            runresult::kSuccess,
            {"usbrefirm: done, exit status 0 (updated, or nothing to do): 1 printer updated"}},
        VoiceCase{
            "WriteErrorForAScript",
            "0",
            1,
            Fault::DataWrite,
            RunVoice::Audience::Script,
            "C",
            runresult::kCommunicationFailed,
            {"usbrefirm: failed, exit status 4 (printer communication failed): " + kDataFailed}},
        VoiceCase{
            "WriteErrorThenUpdateOnATerminal",
            "1",
            2,
            Fault::DataWrite,
            RunVoice::Audience::Person,
            "C",
            runresult::kSuccess,
            {"usbrefirm: " + kDataFailed,
             "usbrefirm: printer /dev/usb/lp1 (serial number SN1): updated from Ver. 1.50 "
             "to Ver. 2.01",
             "usbrefirm: done, exit status 0 (updated, or nothing to do): 1 printer updated"}},
        VoiceCase{"NotReadyForAScript",
                  "0",
                  1,
                  Fault::NotReady,
                  RunVoice::Audience::Script,
                  "C",
                  runresult::kCommunicationFailed,
                  {"usbrefirm: failed, exit status 4 (printer communication failed): printer "
                   "/dev/usb/lp0 (serial number SN0): it is not ready (check that it is on, idle "
                   "and shows no error); nothing sent"}},
        // The line that names the node and the fix names the failure.
        VoiceCase{"DeniedForAScript",
                  "0",
                  1,
                  Fault::Denied,
                  RunVoice::Audience::Script,
                  "C",
                  runresult::kCommunicationFailed,
                  {kDeniedNotice}},
        VoiceCase{"DeniedOnATerminal",
                  "0",
                  1,
                  Fault::Denied,
                  RunVoice::Audience::Person,
                  "C",
                  runresult::kCommunicationFailed,
                  {kDeniedNotice,
                   "usbrefirm: printer /dev/usb/lp0 (serial number SN0): its status could not be "
                   "read; nothing sent",
                   "usbrefirm: failed, exit status 4 (printer communication failed): printer "
                   "/dev/usb/lp0 (serial number SN0): its status could not be read; nothing sent"}},
        VoiceCase{"NoPrinterForAScript",
                  "0",
                  0,
                  Fault::None,
                  RunVoice::Audience::Script,
                  "C",
                  runresult::kNoPrinter,
                  {"usbrefirm: failed, exit status 1 (no suitable printer): no printer of the "
                   "package's model is connected"}},
        VoiceCase{"TwoWhereOneIsUpdated",
                  "0",
                  2,
                  Fault::None,
                  RunVoice::Audience::Script,
                  "C",
                  runresult::kNoPrinter,
                  {"usbrefirm: failed, exit status 1 (no suitable printer): 2 printers of the "
                   "package's model are connected, but this package updates exactly one: connect "
                   "only the printer to update"}},
        VoiceCase{"UpdatedOnAJapaneseTerminal",
                  "0",
                  1,
                  Fault::None,
                  RunVoice::Audience::Person,
                  "ja_JP.UTF-8",
                  runresult::kSuccess,
                  {"usbrefirm: プリンタ /dev/usb/lp0 (シリアル番号 SN0): Ver. 1.50 から Ver. 2.01 "
                   "に更新しました",
                   "usbrefirm: 終了、終了ステータス 0 (更新済み、または何もすることなし): 1 "
                   "台を更新しました"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
