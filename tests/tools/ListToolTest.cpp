// SPDX-License-Identifier: MIT
// usbrefirm-tool list against emulated printers: the table it prints, the
// reason and fix for a node it may not open, and the printers' own record
// that no one received a header or data command.

#include <gtest/gtest.h>

#include <map>

#include "tests/e2e/RunFixture.h"
#include "tests/tools/ToolRun.h"

namespace {

using e2e::ModelPrinter;
using tooltest::Cells;
using tooltest::Lines;
using tooltest::ToolResult;

// Runs the list command against emulated printers and checks its exit status, its table, its error
// text and what the printers received. A test first adds its printers, then calls RunList, which
// captures the output and fetches the records into m_records, and only then looks at them. Nodes
// and records are numbered in the order of the AddPrinter calls, counting printers the table
// leaves out.
constexpr int kAllAnswered = 0;
constexpr int kSomeUnanswered = 1;

class ListTool : public e2e::UpdaterRun {
protected:
    // One condition, 1.00 to 1.99, offering fw.bin.
    void SetUp() override {
        // GoogleTest calls only the override, so the base set-up has to be run from here.
        UpdaterRun::SetUp();
        m_package.WriteIni({});
        m_package.AddFirmware("fw.bin", 2, 0, 1024);
    }

    // Runs the tool in the package folder against the emulated printers.
    ToolResult RunList(const std::vector<std::string>& arguments) {
        const std::string out = (m_outputs.Path() / "out").string();
        const std::string err = (m_outputs.Path() / "err").string();
        // The shell takes the word after the script as $0, the tool, and the rest as "$@", so
        // arguments pass through unsplit. exec puts the tool in the shell's place, so the status
        // is the tool's own. The two output paths stand in single quotes and must not contain one.
        std::vector<std::string> argv{"sh", "-c",
                                      "exec \"$0\" \"$@\" >'" + out + "' 2>'" + err + "'",
                                      USBREFIRM_TOOL, "list"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ToolResult result;
        result.status = m_testbed->RunCommand(argv, m_package.Dir().string());
        result.out = tooltest::ReadWhole(out);
        result.err = tooltest::ReadWhole(err);
        m_records = m_testbed->Records();
        return result;
    }

    // The table's rows by serial number (its second column), heading left out.
    static std::map<std::string, std::vector<std::string>> RowsBySerial(const std::string& out,
                                                                        std::size_t column = 1) {
        // Keyed by serial, so the order of the rows is not compared, and of two rows with the same
        // serial the later one would stay.
        std::map<std::string, std::vector<std::string>> rows;
        const auto lines = Lines(out);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto cells = Cells(lines[i]);
            // Lines too short to have that column are dropped, not reported.
            if (cells.size() > column) rows[cells[column]] = cells;
        }
        return rows;
    }

    // Only the status and identity questions are allowed. Call it after RunList: with no records
    // yet it would pass without checking anything.
    void ExpectNoFirmwareSent() const {
        for (const auto& record : m_records) {
            for (const std::string& command : record.commands) {
                EXPECT_TRUE(command == "status" || command == "identity") << record.ToJson();
            }
            EXPECT_TRUE(record.header.empty()) << record.ToJson();
            EXPECT_EQ(record.dataReceived, 0u) << record.ToJson();
        }
    }

    packagetest::ScratchDir m_outputs;
};

// A printer whose version 1.50 would match the condition, but whose fault keeps its node from
// being opened.
emulator::PrinterSpec Denied(const std::string& serial) {
    emulator::PrinterSpec spec = ModelPrinter(0x0150, serial);
    emulator::FaultSpec fault;
    fault.kind = emulator::FaultKind::kDenied;
    fault.position = 0;
    spec.faults.push_back(fault);
    return spec;
}

TEST_F(ListTool, ShowsThePrintersOfTheModelWithWhatTheUpdaterWouldDo) {
    AddPrinter(ModelPrinter(0x0150, "READY1"));
    auto notReady = ModelPrinter(0x0150, "WAIT1");
    notReady.notReady = true;
    AddPrinter(notReady);
    auto other = ModelPrinter(0x0150, "OTHER1");
    other.productId = 0x9999;
    AddPrinter(other);
    AddPrinter(Denied("LOCKED1"));
    AddPrinter(ModelPrinter(0x0250, "NEWER1"));
    // The firmware as the updater finds it on disk.
    std::filesystem::rename(m_package.Dir() / "fw.bin", m_package.Dir() / "FW.BIN");

    const ToolResult result = RunList({});
    EXPECT_EQ(result.status, kSomeUnanswered) << result.out << result.err;
    const auto lines = Lines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "NODE\tSERIAL\tSTATE\tVERSION\tCONDITION\tFIRMWARE");
    const auto rows = RowsBySerial(result.out);
    using Row = std::vector<std::string>;
    // 1.50 lies in the condition's range of 1.00 to 1.99 and 2.50 does not. The printer with
    // product 0x9999 has no row, yet it still holds number 2, so the locked one is node 3.
    const std::map<std::string, Row> expected{
        {"READY1", {m_testbed->DeviceNode(0), "READY1", "ready", "1.50", "CONDITION1", "FW.BIN"}},
        {"WAIT1", {m_testbed->DeviceNode(1), "WAIT1", "not ready", "-", "-", "-"}},
        {"LOCKED1",
         {m_testbed->DeviceNode(3), "LOCKED1", "cannot open: no permission", "-", "-", "-"}},
        {"NEWER1",
         {m_testbed->DeviceNode(4), "NEWER1", "ready", "2.50", "none",
          "(version outside every condition)"}},
    };
    EXPECT_EQ(rows, expected) << result.out;

    // The node it may not open: the reason and the fix, on standard error.
    EXPECT_NE(result.err.find(m_testbed->DeviceNode(3) + ": cannot open: no permission"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("group lp"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("udev rule"), std::string::npos) << result.err;

    ExpectNoFirmwareSent();
    // Identity is asked only after a ready status: the waiting printer stops at status, and the
    // other model and the locked node get no command.
    EXPECT_EQ(m_records[0].commands, (std::vector<std::string>{"status", "identity"}));
    EXPECT_EQ(m_records[1].commands, (std::vector<std::string>{"status"}));
    EXPECT_TRUE(m_records[2].commands.empty());
    EXPECT_TRUE(m_records[3].commands.empty());
}

TEST_F(ListTool, AllListsEveryUsbPrinterAndAsksNone) {
    AddPrinter(ModelPrinter(0x0150, "MODEL1"));
    auto other = ModelPrinter(0x0150, "OTHER1");
    other.vendorId = 0xfeed;
    other.productId = 0xface;
    AddPrinter(other);

    const ToolResult result = RunList({"--all"});
    EXPECT_EQ(result.status, kAllAnswered) << result.err;
    // With --all the vendor and product columns come before the serial, which moves it to index 3.
    const auto rows = RowsBySerial(result.out, 3);
    using Row = std::vector<std::string>;
    const std::map<std::string, Row> expected{
        {"MODEL1", {m_testbed->DeviceNode(0), "1A2B", "3C4D", "MODEL1", "TEST-MODEL"}},
        {"OTHER1", {m_testbed->DeviceNode(1), "FEED", "FACE", "OTHER1", "-"}},
    };
    EXPECT_EQ(rows, expected) << result.out;
    for (const auto& record : m_records) EXPECT_TRUE(record.commands.empty()) << record.ToJson();
}

TEST_F(ListTool, SaysSoWhenNoPrinterOfTheModelIsConnected) {
    auto other = ModelPrinter(0x0150, "OTHER1");
    other.productId = 0x9999;
    AddPrinter(other);

    const ToolResult result = RunList({});
    // Finding no matching printer does not count as a failure in the exit status.
    EXPECT_EQ(result.status, kAllAnswered);
    EXPECT_NE(result.out.find("No printer of model TEST-MODEL"), std::string::npos) << result.out;
    EXPECT_TRUE(m_records[0].commands.empty());
}

}  // namespace
