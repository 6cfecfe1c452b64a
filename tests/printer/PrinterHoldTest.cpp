// SPDX-License-Identifier: MIT
// One updater at a time per printer, and a transfer that a signal cannot cut
// short: two printer access objects (two updaters) on one fake printer.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include "platform/StatusCodes.h"
#include "printer/CUSBaccess.h"
#include "tests/printer/FakeDevices.h"
#include "tests/printer/FirmwareFiles.h"

namespace {

using fake::Bytes;

// Runs two access objects against the same fake device file to see when a printer counts as busy,
// and raises real signals to see when they take effect. Each updater first searches and loads the
// firmware through Prepare, then sends its commands in the order status, identity, header, data. A
// successful status read takes hold of the printer, and the hold lasts until the data has been
// sent, a command fails or the object leaves the printer. The signal tests run in child processes,
// because the signal is expected to kill them.
constexpr const char* kMatchText = "VID_1A2B&PID_3C4D";
constexpr const char* kDriver = "usblp";
// Sent in chunks of 4096 bytes, this gives the progress positions 4096, 8192 and 10000, the last
// chunk being 1808 bytes. The patterns in the signal test depend on this value.
constexpr std::uint32_t kDataLength = 10000;

class PrinterHold : public ::testing::Test {
protected:
    void SetUp() override {
        AddPrinter("USB#VID_1A2B&PID_3C4D#A1#lp0", "/dev/usb/lp0");
        fake::FirmwareFields fields;
        fields.dataLength = kDataLength;
        m_firmwarePath = folder.Write("fw.rfm", fake::BuildFirmware(fields));
    }

    fake::Node& AddPrinter(const std::string& name, const std::string& node) {
        table.Add(name, node);
        return AddReadyNode(node);
    }

    // Adds a node without listing it in the table. Its standing replies answer status and identity
    // commands whenever no scripted reply is queued, so it serves any number of updaters.
    fake::Node& AddReadyNode(const std::string& node) {
        fake::Node& added = device.AddNode(node);
        added.statusReply = fake::StatusReply(0x00);
        added.identityReply = fake::IdentityReply("100");
        return added;
    }

    // An updater that has found the printers and loaded the firmware.
    void Prepare(CUSBaccess& access) {
        // A failed ASSERT returns from this helper but not from the test that called it.
        ASSERT_EQ(access.FindPrinters(kMatchText, kDriver), status::kSuccess);
        ASSERT_EQ(access.LoadFirmware(m_firmwarePath), status::kSuccess);
    }

    // The whole update in its required order, stopping at the first failure. A busy printer
    // therefore shows as EBUSY from the status read, before anything else is tried.
    static std::int32_t Update(CUSBaccess& access) {
        std::int32_t result = access.ReadStatus();
        if (result == status::kSuccess) result = access.ReadIdentity();
        if (result == status::kSuccess) result = access.SendFirmwareHeader();
        if (result == status::kSuccess) result = access.SendFirmwareData();
        return result;
    }

    fake::DeviceTable table;
    fake::DeviceFile device;
    fake::ScratchFolder folder;
    std::string m_firmwarePath;
};

TEST_F(PrinterHold, SecondUpdaterFindsThePrinterBusyUntilTheDataEnds) {
    CUSBaccess first(table, device);
    CUSBaccess second(table, device);
    Prepare(first);
    Prepare(second);
    fake::Node& printer = device.NodeAt("/dev/usb/lp0");

    ASSERT_EQ(first.ReadStatus(), status::kSuccess);
    // Taken after the first updater's status read, so the later comparison counts just the opens
    // that follow.
    const std::size_t opensSoFar = printer.opens;
    const struct {
        const char* step;
        std::function<std::int32_t()> run;
    } steps[] = {
        {"status", [&] { return first.ReadIdentity(); }},
        {"header", [&] { return first.SendFirmwareHeader(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        ASSERT_EQ(step.run(), status::kSuccess);
        // Tried again after each step, to show that the hold spans the gaps between commands and
        // not just the commands themselves.
        EXPECT_EQ(Update(second), EBUSY);
    }
    // The two steps of the first updater account for one open each. A higher count would mean that
    // the second updater reached the device before it was refused.
    EXPECT_EQ(printer.opens, opensSoFar + 2) << "the second updater opened the printer";
    ASSERT_EQ(first.SendFirmwareData(), status::kSuccess);
    EXPECT_EQ(Update(second), status::kSuccess);
}

// Leaving a printer in any way frees it for the next updater.
TEST_F(PrinterHold, LeavingThePrinterFreesIt) {
    const struct {
        const char* way;
        std::function<void(CUSBaccess&)> leave;
    } ways[] = {
        {"next printer", [](CUSBaccess& a) { a.NextPrinter(); }},
        {"new search", [](CUSBaccess& a) { a.FindPrinters(kMatchText, kDriver); }},
        {"failed command",
         [this](CUSBaccess& a) {
             fake::Node& printer = device.NodeAt("/dev/usb/lp0");
             // A scripted reply is used before the standing identity reply. Its 3 bytes are fewer
             // than the identity read needs, so the command ends with a read fault.
             printer.replies.push_back({Bytes(3, 0x00)});
             EXPECT_EQ(a.ReadIdentity(), status::kReadFault);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        // New objects for each way: the second updater holds the printer at the end of a pass, and
        // its destruction frees the printer for the next one.
        CUSBaccess first(table, device);
        CUSBaccess second(table, device);
        Prepare(first);
        Prepare(second);
        ASSERT_EQ(first.ReadStatus(), status::kSuccess);
        ASSERT_EQ(second.ReadStatus(), EBUSY);
        way.leave(first);
        EXPECT_EQ(second.ReadStatus(), status::kSuccess);
    }
    // Declared outside the block below so that it outlives the first updater, whose destructor is
    // what must free the printer here.
    CUSBaccess second(table, device);
    Prepare(second);
    {
        SCOPED_TRACE("destroyed");
        CUSBaccess first(table, device);
        Prepare(first);
        ASSERT_EQ(first.ReadStatus(), status::kSuccess);
        ASSERT_EQ(second.ReadStatus(), EBUSY);
    }
    EXPECT_EQ(second.ReadStatus(), status::kSuccess);
}

// The lock belongs to the printer, not to its node: with a serial number the
// same printer at another node is still busy; without one, only the node
// tells printers apart.
TEST_F(PrinterHold, LockIsKeyedByVendorProductAndSerial) {
    const struct {
        const char* firstName;
        const char* secondName;
        std::int32_t secondResult;
    } cases[] = {
        {"USB#VID_1A2B&PID_3C4D#A1#lp0", "USB#VID_1A2B&PID_3C4D#A1#lp1", EBUSY},
        {"USB#VID_1A2B&PID_3C4D#A1#lp0", "USB#VID_1A2B&PID_3C4D#A2#lp1", status::kSuccess},
        {"USB#VID_1A2B&PID_3C4D##lp0", "USB#VID_1A2B&PID_3C4D##lp1", status::kSuccess},
        {"USB#VID_1A2B&PID_3C4D##lp0", "USB#VID_1A2B&PID_3C4D##lp0", EBUSY},
    };
    AddReadyNode("/dev/usb/lp1");
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.firstName) + " then " + row.secondName);
        // Separate tables let each updater find its own name as its first printer, with the first
        // at node lp0 and the second at lp1. In the last row the names are equal although the
        // nodes differ, and EBUSY shows that the lock goes by the node part of the name and not by
        // the path in the table.
        fake::DeviceTable firstTable;
        fake::DeviceTable secondTable;
        firstTable.Add(row.firstName, "/dev/usb/lp0");
        secondTable.Add(row.secondName, "/dev/usb/lp1");
        CUSBaccess first(firstTable, device);
        CUSBaccess second(secondTable, device);
        ASSERT_EQ(first.FindPrinters(kMatchText, kDriver), status::kSuccess);
        ASSERT_EQ(second.FindPrinters(kMatchText, kDriver), status::kSuccess);
        ASSERT_EQ(first.ReadStatus(), status::kSuccess);
        EXPECT_EQ(second.ReadStatus(), row.secondResult);
    }
}

// Reports each position on standard error and sends SIGTERM once, at the
// first chunk: the rest of the data must still go out.
class SignalingProgress final : public IProgressSink {
public:
    void SetRange(std::uint32_t) override {}
    void SetPosition(std::uint32_t position) override {
        std::fprintf(stderr, "position %u\n", position);
        // The position is printed before the signal is raised, so the first line appears even if
        // the signal acted at once. In that case the later positions would be missing and the test
        // would fail.
        if (!m_raised) std::raise(SIGTERM);
        m_raised = true;
    }

private:
    bool m_raised = false;
};

using PrinterHoldDeathTest = PrinterHold;

// The suite name ends in DeathTest, which makes GoogleTest run it ahead of the ordinary suites.
// Each EXPECT_EXIT runs the lambda in a child process, so the parent survives and the second case
// does not inherit the first one's state.
TEST_F(PrinterHoldDeathTest, SignalDuringTheTransferActsAfterTheLastByte) {
    const auto transfer = [this](bool signalBetweenCommands) {
        CUSBaccess access(table, device);
        Prepare(access);
        if (access.SendFirmwareHeader() != status::kSuccess) return;
        // Raised after the header and before the data: the hold on signals must already be in
        // force between these two commands.
        if (signalBetweenCommands) std::raise(SIGHUP);
        SignalingProgress progress;
        access.SendFirmwareDataWithProgress(progress);
        // Must not be reached, as the pending signal ends the process before the send returns. If
        // it were printed, the patterns below would not match, because they are anchored at the
        // end of the output.
        std::fprintf(stderr, "still running\n");
    };
    // The last byte, then the line that says so, then the signal.
    EXPECT_EXIT(transfer(false), ::testing::KilledBySignal(SIGTERM),
                "position 4096\nposition 8192\nposition 10000\n"
                "usbrefirm: SIGTERM arrived during the firmware transfer to the printer [^\n]*"
                "completed \\(every byte sent\\)[^\n]*\n$");
    // Both SIGHUP and, at the first chunk, SIGTERM arrive here. The one that came first is
    // reported and ends the process.
    EXPECT_EXIT(transfer(true), ::testing::KilledBySignal(SIGHUP),
                "position 4096\nposition 8192\nposition 10000\n"
                "usbrefirm: SIGHUP arrived[^\n]*\n$");
}

// Outside a transfer the signals end the program as they always did.
TEST_F(PrinterHoldDeathTest, SignalOutsideTheTransferEndsAtOnce) {
    const auto status = [this] {
        CUSBaccess access(table, device);
        Prepare(access);
        access.ReadStatus();
        std::raise(SIGTERM);
        std::fprintf(stderr, "still running\n");
    };
    // Reading the status holds the printer but does not delay signals. The empty pattern demands
    // that nothing was printed, neither a notice about the signal nor the line after the raise.
    EXPECT_EXIT(status(), ::testing::KilledBySignal(SIGTERM), "^$");
}

}  // namespace
