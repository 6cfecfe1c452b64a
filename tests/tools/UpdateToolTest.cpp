// SPDX-License-Identifier: MIT
// usbrefirm-tool update against emulated printers: several printers at once,
// printers that fail at different points while the others go on, a second
// update meeting the printers the first holds, a signal during the data, the
// arguments it refuses before touching a printer, and its terminal view.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "config/Codes.h"
#include "tests/e2e/FaultMatrix.h"
#include "tests/e2e/RunFixture.h"
#include "tests/tools/ToolRun.h"

namespace {

using e2e::ModelPrinter;
using e2e::faults::FaultCase;
using e2e::faults::Step;
using tooltest::Lines;
using tooltest::ToolResult;
using Json = nlohmann::json;

// Runs usbrefirm-tool update as a real process against emulated printers and compares three views
// of a run: the exit status, the report the tool writes and what the printers recorded receiving.
// A test adds its printers and starts the tool through RunUpdate, which waits for the end, or
// StartUpdate, which does not; Collect then turns the status into a result and loads the output
// files and the records. Tests that interrupt a run first poll the records until data is flowing,
// so that the signal lands during a transfer. The final test reads a tmux screen instead of output
// files.
constexpr int kUsage = 64;

// Adds to UpdaterRun what it takes to run the tool as a process: its command line, the files its
// output goes to, and the polling that finds the right moment to interfere. The package, the
// emulated printers and their records belong to the base class.
class UpdateTool : public e2e::UpdaterRun {
protected:
    // One condition, 1.00 to 1.99, sending fw.bin (2.00); no restart wait.
    void SetUp() override {
        UpdaterRun::SetUp();
        e2e::IniOptions ini;
        ini.rfmTime = "0";
        m_package.WriteIni(ini);
        m_firmware = m_package.AddFirmware("fw.bin", 2, 0, e2e::faults::kFirmwareLength);
    }

    std::vector<std::string> Command(const std::vector<std::string>& arguments) const {
        // sh takes the argument after the script as $0 and the rest as $@, so the tool's path and
        // its arguments arrive without another round of quoting. exec puts the tool in the shell's
        // place under the same process id; without it, a signal sent to that id would reach the
        // shell and EngineOf would look for children of the wrong process.
        std::vector<std::string> argv{
            "sh", "-c", "exec \"$0\" \"$@\" >'" + OutPath() + "' 2>'" + ErrPath() + "' </dev/null",
            USBREFIRM_TOOL, "update"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }

    // Runs the tool in the package folder against the emulated printers.
    ToolResult RunUpdate(const std::vector<std::string>& arguments) {
        return Collect(m_testbed->RunCommand(Command(arguments), m_package.Dir().string()));
    }

    pid_t StartUpdate(const std::vector<std::string>& arguments, const std::string& tag) {
        // Has to come before Command, which builds the redirections from OutPath and ErrPath, and
        // both of these read m_tag.
        m_tag = tag;
        return m_testbed->StartCommand(Command(arguments), m_package.Dir().string());
    }

    // Call it only once the process has ended, since it reads the output files whole and takes the
    // final records. The files are those m_tag names at the time of this call.
    ToolResult Collect(int status) {
        ToolResult result;
        result.status = status;
        result.out = tooltest::ReadWhole(OutPath());
        result.err = tooltest::ReadWhole(ErrPath());
        m_records = m_testbed->Records();
        return result;
    }

    // Waits until every printer in indices has its data command under way.
    void AwaitData(const std::vector<std::size_t>& indices) const {
        const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto records = m_testbed->RecordsSoFar();
            bool all = true;
            // records is indexed by the printer's number, in the order the test added them; a
            // single printer without data keeps the loop going.
            for (std::size_t index : indices) all = all && records[index].dataReceived > 0;
            if (all) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // FAIL returns without a value, so it fits only a void function. AwaitTwoSending returns a
        // list instead and leaves the check of its length to the caller.
        FAIL() << "the data never started";
    }

    // The printers of the JSON document by serial number.
    static std::map<std::string, Json> PrintersBySerial(const std::string& out) {
        std::map<std::string, Json> printers;
        const Json document = Json::parse(out);
        for (const Json& printer : document.at("printers")) {
            // A second entry with the same serial number would replace the first, so a test that
            // needs every printer reported checks the size of the map as well. A missing key makes
            // at() throw, which fails the test.
            printers[printer.at("serial").get<std::string>()] = printer;
        }
        return printers;
    }

    // The printers whose data is under way once two of them are, in the
    // search's order.
    std::vector<std::size_t> AwaitTwoSending() const {
        std::vector<std::size_t> sending;
        const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
        while (sending.size() < 2 && std::chrono::steady_clock::now() < deadline) {
            // Each poll starts afresh, or a printer seen sending twice would be counted as two.
            // The list may hold more than two printers, or fewer when the time runs out, so
            // callers assert the exact number.
            sending.clear();
            for (const auto& record : m_testbed->RecordsSoFar()) {
                if (record.dataReceived > 0) sending.push_back(record.index);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return sending;
    }

    // Each of the first count printers updated whole when it is in sent,
    // else sent nothing.
    void ExpectOnlyTheseUpdated(const std::vector<std::size_t>& sent, std::size_t count) const {
        // Both halves matter: a printer in sent must have the whole file, and one outside it must
        // show that no update was begun there.
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            if (std::find(sent.begin(), sent.end(), i) != sent.end()) {
                ExpectUpdatedWith(i, m_firmware);
            } else {
                ExpectUntouched(i);
            }
        }
    }

    // The tool's engine: its child process usbrefirm-station; 0 when none.
    static pid_t EngineOf(pid_t tool) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            // A stat line begins with the process id, the name in brackets, the state and the
            // parent's id. Entries of /proc that are no process have no such line, so the
            // extraction fails and they are passed over.
            std::ifstream stat(entry.path() / "stat");
            std::string pid, name, state;
            pid_t parent = 0;
            // Linux keeps only the first 15 characters of a process name, so usbrefirm-station,
            // which has 17, appears as usbrefirm-stati.
            if (stat >> pid >> name >> state >> parent && parent == tool &&
                name == "(usbrefirm-stati)") {
                return static_cast<pid_t>(std::stoi(pid));
            }
        }
        return 0;
    }

    // Waits until the process is gone (or only a zombie is left of it).
    static bool AwaitGone(pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string number, name, state;
            // No readable stat line means that the process has been reaped. A zombie counts as
            // gone too: it runs no more code, and when its new parent will reap it is not for the
            // test to decide.
            if (!(stat >> number >> name >> state) || state == "Z") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // A printer that takes the given seconds for the data.
    emulator::PrinterSpec Slow(const std::string& serial, std::uint32_t seconds = 1) const {
        emulator::PrinterSpec spec = ModelPrinter(0x0100, serial);
        // The rate is the firmware's length divided by the time wanted, so twice the seconds
        // halves the rate. seconds must not be 0, as it is the divisor.
        spec.bytesPerSecond = e2e::faults::kFirmwareLength / seconds;
        return spec;
    }

    // The tag is put straight before the name: the tag first gives firstout, and an empty tag
    // gives out.
    std::string OutPath() const { return (m_outputs.Path() / (m_tag + "out")).string(); }
    std::string ErrPath() const { return (m_outputs.Path() / (m_tag + "err")).string(); }

    packagetest::ScratchDir m_outputs;
    std::string m_tag;
    // What SetUp put into fw.bin, kept so that the bytes a printer received can be compared with
    // it.
    e2e::Package::Firmware m_firmware;
};

TEST_F(UpdateTool, UpdatesTheOthersWhileTwoPrintersFailAtDifferentPoints) {
    // Keyed by the printer's number: printer 2 stops answering at the header, before any data, and
    // printer 5 is unplugged in the middle of the data.
    const std::map<std::size_t, FaultCase> failing{
        {2, {Step::kHeader, emulator::FaultKind::kNoReply}},
        {5, {Step::kData, emulator::FaultKind::kUnplug}},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        emulator::PrinterSpec spec = ModelPrinter(0x0100, "SN" + std::to_string(i));
        if (failing.contains(i)) spec.faults.push_back(e2e::faults::SpecOf(failing.at(i)));
        AddPrinter(spec);
    }

    const ToolResult result = RunUpdate({"--yes", "--json"});
    // Six of the eight printers succeed, yet two failures are enough to set the status of the
    // whole run.
    EXPECT_EQ(result.status, runresult::kCommunicationFailed) << result.out << result.err;
    const Json document = Json::parse(result.out);
    EXPECT_EQ(document.at("format"), 1);
    EXPECT_EQ(document.at("status"), runresult::kCommunicationFailed);
    const auto printers = PrintersBySerial(result.out);
    ASSERT_EQ(printers.size(), 8u) << result.out;
    // The digest is taken over the whole file, the header followed by the data, whereas bytesSent
    // below counts the data alone.
    const std::string sha256 = e2e::Sha256Hex([this] {
        std::vector<std::uint8_t> file = m_firmware.header;
        file.insert(file.end(), m_firmware.data.begin(), m_firmware.data.end());
        return file;
    }());
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const auto& record = Record(i);
        // Looked up by serial number, so the test does not depend on the order in which the
        // document lists the printers.
        const Json& printer = printers.at(*record.serial);
        EXPECT_EQ(printer.at("node"), record.deviceNode);
        EXPECT_EQ(printer.at("versionBefore"), "1.00");
        if (failing.contains(i)) {
            e2e::faults::ExpectNothingAfterTheFault(failing.at(i), record);
            EXPECT_EQ(printer.at("state"), "failed");
            EXPECT_EQ(printer.at("result"), runresult::kCommunicationFailed);
            continue;
        }
        ExpectUpdatedWith(i, m_firmware);
        EXPECT_EQ(printer.at("state"), "done");
        EXPECT_EQ(printer.at("outcome"), "updated");
        EXPECT_EQ(printer.at("result"), runresult::kSuccess);
        EXPECT_EQ(printer.at("firmwareVersion"), "2.00");
        EXPECT_EQ(printer.at("firmwareSha256"), sha256);
        EXPECT_EQ(printer.at("bytesSent"), m_firmware.data.size());
    }
    EXPECT_EQ(printers.at("SN2").at("outcome"), "header-failed");
    EXPECT_EQ(printers.at("SN5").at("outcome"), "data-failed");
    // The unplugged printer must report fewer bytes than the whole; the exact number depends on
    // when the transfer broke off.
    EXPECT_LT(printers.at("SN5").at("bytesSent").get<std::size_t>(), m_firmware.data.size());
}

TEST_F(UpdateTool, InAPipeWritesOneLinePerPrinterAndTheSummaryOnStandardError) {
    for (std::size_t i = 0; i < 3; ++i) AddPrinter(ModelPrinter(0x0100, "SN" + std::to_string(i)));
    // Version 3.00 lies above the package's only condition, 1.00 to 1.99, so this printer has to
    // be refused while the other three are updated.
    AddPrinter(ModelPrinter(0x0300, "NEWER"));

    const ToolResult result = RunUpdate({"--yes", "--parallel", "2"});
    EXPECT_EQ(result.status, runresult::kVersionOutside) << result.err;
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& line : Lines(result.out)) {
        const auto cells = tooltest::Cells(line);
        ASSERT_EQ(cells.size(), 6u) << line;
        // Rows are kept by serial number because printers may finish in any order. Comparing the
        // whole map also rules out a heading line, which would add a row of its own.
        rows[cells[1]] = cells;
    }
    using Row = std::vector<std::string>;
    const std::map<std::string, Row> expected{
        {"SN0", {m_testbed->DeviceNode(0), "SN0", "done", "1.00", "2.00", "-"}},
        {"SN1", {m_testbed->DeviceNode(1), "SN1", "done", "1.00", "2.00", "-"}},
        {"SN2", {m_testbed->DeviceNode(2), "SN2", "done", "1.00", "2.00", "-"}},
        {"NEWER",
         {m_testbed->DeviceNode(3), "NEWER", "failed", "3.00", "-",
          "version 3.00 is outside every condition"}},
    };
    EXPECT_EQ(rows, expected) << result.out;
    EXPECT_NE(result.err.find("4 printers: 3 updated, 1 failed; exit status 2."), std::string::npos)
        << result.err;
    ExpectQueriedOnly(3);
}

TEST_F(UpdateTool, ASecondUpdateIsRefusedThePrintersTheFirstHolds) {
    // Long enough for the second update (two processes to start, slow under
    // the sanitizers) to meet the first one's transfers.
    for (std::size_t i = 0; i < 3; ++i) AddPrinter(Slow("SN" + std::to_string(i), 5));

    const pid_t first = StartUpdate({"--yes", "--json"}, "first");
    // All three must be receiving data before the second update starts, otherwise it could find a
    // printer still free and update it.
    AwaitData({0, 1, 2});
    const ToolResult second =
        Collect(m_testbed->RunCommand(Command({"--yes", "--json"}), m_package.Dir().string()));
    m_tag = "first";
    const ToolResult firstResult = Collect(emulator::Testbed::WaitCommand(first));

    EXPECT_EQ(firstResult.status, runresult::kSuccess) << firstResult.err;
    EXPECT_EQ(second.status, runresult::kCommunicationFailed) << second.out << second.err;
    for (const auto& [serial, printer] : PrintersBySerial(second.out)) {
        // The second update is turned away when it asks for the printer's status, before it has
        // sent any header or data, and the reason has to mention the process in the way.
        EXPECT_EQ(printer.at("outcome"), "status-failed") << serial;
        EXPECT_NE(printer.at("reason").get<std::string>().find("process"), std::string::npos)
            << printer;
    }
    // Each printer received one update, the first's, whole.
    for (std::size_t i = 0; i < 3; ++i) ExpectUpdatedWith(i, m_firmware);
}

TEST_F(UpdateTool, SigtermDuringTheDataLetsEveryStartedTransferEndWhole) {
    for (std::size_t i = 0; i < 4; ++i) AddPrinter(Slow("SN" + std::to_string(i)));

    // With four printers and two at a time, two are still waiting when the signal comes, so the
    // test sees both what happens to started transfers and what happens to the rest.
    const pid_t tool = StartUpdate({"--yes", "--parallel", "2"}, "");
    const std::vector<std::size_t> sending = AwaitTwoSending();
    ASSERT_EQ(sending.size(), 2u);
    kill(tool, SIGTERM);
    const ToolResult result = Collect(emulator::Testbed::WaitCommand(tool));

    // 128 plus the signal's number is the shell's way of showing an end by signal: SIGTERM is 15,
    // which gives 143.
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    EXPECT_NE(result.err.find("SIGTERM arrived during the firmware transfers to 2 printers"),
              std::string::npos)
        << result.err;
    for (std::size_t i : sending) {
        EXPECT_NE(result.err.find(m_testbed->DeviceNode(i) + " (serial number SN" +
                                  std::to_string(i) + ") completed (every byte sent)"),
                  std::string::npos)
            << result.err;
    }
    ExpectOnlyTheseUpdated(sending, 4);
}

// The printers are sent their firmware by the tool's engine, a process of its
// own: a killed tool must not leave it sending unwatched into new printers,
// and a killed engine must not leave the tool reporting success.
TEST_F(UpdateTool, AKilledToolLetsTheEngineEndTheTransfersUnderWayAndStartNoOther) {
    for (std::size_t i = 0; i < 4; ++i) AddPrinter(Slow("SN" + std::to_string(i)));
    const pid_t tool = StartUpdate({"--yes", "--parallel", "2"}, "");
    const std::vector<std::size_t> sending = AwaitTwoSending();
    ASSERT_EQ(sending.size(), 2u);
    // Must be looked up while the tool is alive: EngineOf goes by the parent's process id, and an
    // orphaned engine gets another parent.
    const pid_t engine = EngineOf(tool);
    ASSERT_GT(engine, 0);

    kill(tool, SIGKILL);
    EXPECT_EQ(emulator::Testbed::WaitCommand(tool), 128 + SIGKILL);
    // The engine is not a child of the test, so it cannot be waited for with WaitCommand. Reading
    // the records before it has gone would catch the transfers half done.
    ASSERT_TRUE(AwaitGone(engine));
    // This test has no use for the tool's output, so it takes the records itself instead of
    // calling Collect.
    m_records = m_testbed->Records();
    ExpectOnlyTheseUpdated(sending, 4);
}

TEST_F(UpdateTool, AnEngineKilledMidDataFailsEveryPrinterItLeftUnfinished) {
    for (std::size_t i = 0; i < 3; ++i) AddPrinter(Slow("SN" + std::to_string(i)));
    const pid_t tool = StartUpdate({"--yes", "--parallel", "2", "--json"}, "");
    const std::vector<std::size_t> sending = AwaitTwoSending();
    ASSERT_EQ(sending.size(), 2u);
    const pid_t engine = EngineOf(tool);
    ASSERT_GT(engine, 0);

    kill(engine, SIGKILL);
    const ToolResult result = Collect(emulator::Testbed::WaitCommand(tool));
    EXPECT_EQ(result.status, runresult::kCommunicationFailed) << result.err;
    const auto printers = PrintersBySerial(result.out);
    ASSERT_EQ(printers.size(), 3u) << result.out;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Json& printer = printers.at("SN" + std::to_string(i));
        EXPECT_EQ(printer.at("state"), "failed");
        EXPECT_EQ(printer.at("result"), runresult::kCommunicationFailed);
        // The two printers cut off in mid-transfer may or may not have received everything, so the
        // tool must say that it does not know; the third was never started and is reported as not
        // updated.
        const bool wasSending = std::find(sending.begin(), sending.end(), i) != sending.end();
        EXPECT_NE(printer.at("reason").get<std::string>().find(
                      wasSending ? "the transfer's end is unknown" : "not updated"),
                  std::string::npos)
            << printer;
    }
}

TEST_F(UpdateTool, RefusesWrongArgumentsBeforeTouchingAPrinter) {
    AddPrinter(ModelPrinter(0x0100, "SN0"));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* error;
    };
    // The first case is refused because the run has no terminal to ask on: standard input is
    // /dev/null and both outputs are files. The values 0 and 256 lie just outside the permitted
    // range at either end.
    const Case cases[] = {
        {"no --yes without a terminal", {}, "give --yes"},
        {"zero at a time", {"--yes", "--parallel", "0"}, "from 1 to 255"},
        {"too many at a time", {"--yes", "--parallel=256"}, "from 1 to 255"},
        {"not a number", {"--yes", "-j", "x"}, "from 1 to 255"},
        {"a file for a package without a choice",
         {"--yes", "--file", "fw.bin"},
         "offers no choice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolResult result = RunUpdate(c.arguments);
        EXPECT_EQ(result.status, kUsage);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        // Checked after every case, so that a refusal which comes only after talking to the
        // printer is caught at the arguments that caused it.
        ExpectUntouched(0);
    }
}

TEST_F(UpdateTool, WithoutAPrinterOfTheModelSaysSoInItsDocument) {
    emulator::PrinterSpec other = ModelPrinter(0x0100, "OTHER");
    // Another product id makes this a different model, so the search must pass over it although
    // its version would fit the condition.
    other.productId = 0x9999;
    AddPrinter(other);
    const ToolResult result = RunUpdate({"--yes", "--json"});
    EXPECT_EQ(result.status, runresult::kNoPrinter) << result.err;
    const Json document = Json::parse(result.out);
    EXPECT_EQ(document.at("status"), runresult::kNoPrinter);
    // The document is complete even when nothing was found: an empty list rather than a missing
    // one, so a reader can go through printers without a special case.
    EXPECT_EQ(document.at("printers"), Json::array());
    EXPECT_EQ(document.at("error").at("code"), "no-printer");
    ExpectUntouched(0);
}

TEST_F(UpdateTool, APackageWithAFileChoiceNeedsOneOfItsFiles) {
    // This replaces the settings written in SetUp, so the restart wait has to be set to 0 again.
    e2e::IniOptions ini;
    ini.rfmTime = "0";
    ini.conditions[0].fileNum = "2";
    ini.conditions[0].rfm = "fw.bin,other.bin";
    m_package.WriteIni(ini);
    m_package.AddFirmware("other.bin", 2, 10, 1024);
    AddPrinter(ModelPrinter(0x0100, "SN0"));

    // One run names no file and the other a file outside the list; both must be refused with the
    // names that can be chosen.
    for (const auto& arguments :
         {std::vector<std::string>{"--yes"}, std::vector<std::string>{"--yes", "--file=x.bin"}}) {
        const ToolResult result = RunUpdate(arguments);
        EXPECT_EQ(result.status, kUsage) << result.err;
        EXPECT_NE(result.err.find("fw.bin,other.bin"), std::string::npos) << result.err;
        ExpectUntouched(0);
    }
    const ToolResult chosen = RunUpdate({"--yes", "--file", "fw.bin"});
    EXPECT_EQ(chosen.status, runresult::kSuccess) << chosen.err;
    ExpectUpdatedWith(0, m_firmware);
}

// The terminal view as a terminal shows it at the end: tmux runs the tool on
// a pseudo-terminal and hands back its screen.
TEST_F(UpdateTool, OnATerminalShowsOneLivePrinterLineEachAndASummary) {
    // An absent tmux skips the test instead of failing it, as the tool itself is not at fault.
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    for (std::size_t i = 0; i < 3; ++i) AddPrinter(ModelPrinter(0x0100, "SN" + std::to_string(i)));
    std::string environment;
    for (const std::string& entry : m_testbed->ChildEnvironment())
        environment += "'" + entry + "' ";
    const std::string script = (m_outputs.Path() / "view.sh").string();
    // The exit= line tells the loop below that the tool has ended, and the sleep keeps the pane
    // open so that its screen can still be captured. The stream is a temporary, destroyed at the
    // end of this statement, so the script is written out and closed before tmux runs it.
    std::ofstream(script) << "cd '" << m_package.Dir().string() << "' && env " << environment
                          << "TERM=xterm NO_COLOR=1 '" << USBREFIRM_TOOL
                          << "' update --yes; echo \"exit=$?\"; sleep 60\n";
    // A socket in the scratch folder gives the test a tmux server of its own, so kill-server below
    // cannot end a session of the user's.
    const std::string tmux = "tmux -S '" + (m_outputs.Path() / "tmux").string() + "' ";
    ASSERT_EQ(std::system((tmux + "new-session -d -x 100 -y 12 'sh " + script + "'").c_str()), 0);
    std::string screen;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (screen.find("exit=") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string capture = (m_outputs.Path() / "screen").string();
        std::system((tmux + "capture-pane -p >'" + capture + "'").c_str());
        screen = tooltest::ReadWhole(capture);
    }
    // Comes before the assertions, because a failing ASSERT returns at once and would leave the
    // server and its sleeping script running.
    std::system((tmux + "kill-server").c_str());
    const auto lines = Lines(screen);
    ASSERT_GE(lines.size(), 5u) << screen;
    // One line per printer, in the search's order.
    std::set<std::size_t> shown;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i]);
        for (std::size_t printer = 0; printer < 3; ++printer) {
            const std::string start =
                m_testbed->DeviceNode(printer) + "  SN" + std::to_string(printer) + "  [";
            // A line may belong to any of the printers; only when all three numbers end up in the
            // set has each printer a line of its own.
            if (lines[i].starts_with(start)) shown.insert(printer);
        }
        EXPECT_NE(lines[i].find("[####################]"), std::string::npos);
        EXPECT_NE(lines[i].find("B/s  done 1.00 -> 2.00"), std::string::npos);
    }
    EXPECT_EQ(shown.size(), 3u) << screen;
    // The summary must follow the three printer lines directly, so no leftover of an earlier
    // redraw may stand between them.
    EXPECT_EQ(lines[3], "3 printers: 3 updated, 0 failed; exit status 0.");
    EXPECT_EQ(lines[4], "exit=0");
}

}  // namespace
