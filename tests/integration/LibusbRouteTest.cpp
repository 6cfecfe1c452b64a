// SPDX-License-Identifier: MIT
// Printers without a usblp node, reached through their usbfs node with libusb:
// discovery beside the usblp printers, whole transfers, the status codes of
// printers that fail on the way, and the printer interface given back (and
// its kernel driver bound again) on every path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>

#include "config/Codes.h"
#include "platform/DeviceFile.h"
#include "platform/DeviceTable.h"
#include "printer/CUSBaccess.h"
#include "tests/integration/EmulatedPrinterSupport.h"
#include "tools/CommandStream.h"
#include "tools/FirmwareBuilder.h"
#include "tools/PrinterEmulator.h"

namespace {

using integration::ExpectInterfaceGivenBack;
using integration::Fault;
using integration::kBoundDriver;
using integration::kDriverName;
using integration::kMatchText;
using integration::kMebibyte;

// Sets only route, serial and vendor; the other fields keep PrinterSpec's defaults. The default
// vendor 0xfeed is the VID_FEED of kMatchText, so a printer built without the third argument
// counts as one of the model, while one built with 0x1a2b does not.
emulator::PrinterSpec Printer(emulator::Route route, const char* serial,
                              std::uint16_t vendor = 0xfeed) {
    emulator::PrinterSpec spec;
    spec.route = route;
    spec.serial = serial;
    spec.vendorId = vendor;
    return spec;
}

// Reached through usbfs only, with a kernel driver holding its interface. The driver gives
// ExpectInterfaceGivenBack a detach and a re-attach to compare; with no driver bound, both counts
// could stay at zero and prove nothing.
emulator::PrinterSpec BoundPrinter() {
    emulator::PrinterSpec spec = Printer(emulator::Route::kLibusb, "SN1");
    spec.kernelDriver = kBoundDriver;
    return spec;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    // The size test has to come first: with a tail longer than the text the unsigned subtraction
    // would wrap, and compare would throw for a start position past the end.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class LibusbRouteTest : public integration::EmulatedPrinterTest {};

// usblp printers first, then those reached through usbfs; a printer with
// both nodes once, at its usblp node.
TEST_F(LibusbRouteTest, PrintersWithoutANodeAreListedAfterTheNodes) {
    // The order of these calls fixes the expected names. The usb-1-N fields follow the index of
    // the printer (index 0 is usb-1-1, index 3 is usb-1-4), while lpN counts only printers with a
    // usblp node, so index 1 is lp0 and index 2 is lp1.
    ASSERT_EQ(m_testbed.AddPrinter(Printer(emulator::Route::kLibusb, "SN-USB")), 0);
    ASSERT_EQ(m_testbed.AddPrinter(Printer(emulator::Route::kUsblp, "SN-LP")), 1);
    ASSERT_EQ(m_testbed.AddPrinter(Printer(emulator::Route::kBoth, "SN-BOTH")), 2);
    ASSERT_EQ(m_testbed.AddPrinter(Printer(emulator::Route::kLibusb, "SN-OTHER", 0x1a2b)), 3);

    const auto table = platform::MakeSystemDeviceTable();
    std::vector<std::string> names;
    ASSERT_EQ(table->ListNames(names), status::kSuccess);
    // Four printers, four names: listing the kBoth printer at each of its nodes would give five.
    // This must be an ASSERT, since the split into two halves below relies on the size.
    ASSERT_EQ(names.size(), 4u);
    // libudev lists each route in no particular order.
    std::vector<std::string> nodeNames(names.begin(), names.begin() + 2);
    // Each half is sorted by itself, so the order within a route is free but a usbfs name among
    // the first two still fails the test.
    std::vector<std::string> usbfsNames(names.begin() + 2, names.end());
    std::sort(nodeNames.begin(), nodeNames.end());
    std::sort(usbfsNames.begin(), usbfsNames.end());
    // Sorted as text, SN-BOTH comes before SN-LP, which puts lp1 ahead of lp0; below, VID_1A2B
    // comes before VID_FEED in the same way.
    EXPECT_EQ(nodeNames, (std::vector<std::string>{"USB#VID_FEED&PID_FACE#SN-BOTH#lp1",
                                                   "USB#VID_FEED&PID_FACE#SN-LP#lp0"}));
    EXPECT_EQ(usbfsNames, (std::vector<std::string>{"USB#VID_1A2B&PID_FACE#SN-OTHER#usb-1-4",
                                                    "USB#VID_FEED&PID_FACE#SN-USB#usb-1-1"}));

    // Pairs the testbed's index of a printer with the end of its listed name, so that each name
    // can be traced to the node it must lead to.
    const struct {
        std::size_t printer;
        const char* routeField;
    } targets[] = {{0, "#usb-1-1"}, {1, "#lp0"}, {2, "#lp1"}, {3, "#usb-1-4"}};
    for (const auto& expected : targets) {
        SCOPED_TRACE(expected.routeField);
        auto name = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
            return EndsWith(n, expected.routeField);
        });
        ASSERT_NE(name, names.end());
        std::string target;
        ASSERT_TRUE(table->QueryTarget(*name, target));
        EXPECT_EQ(target, m_testbed.DeviceNode(expected.printer));
        std::string unit;
        ASSERT_TRUE(table->ConfirmTarget(*name, target, unit));
        // Compared a second time because ConfirmTarget is also handed the target: after
        // confirming, it must still be the same node.
        EXPECT_EQ(target, m_testbed.DeviceNode(expected.printer));
    }
    // The usbfs path holds bus and device number, not the port from the name: the printer listed
    // as usb-1-1 sits at 001/002.
    EXPECT_EQ(m_testbed.DeviceNode(0), "/dev/bus/usb/001/002");

    CUSBaccess access;
    ASSERT_EQ(access.FindPrinters(kMatchText, kDriverName), status::kSuccess);
    // Three of the four: the printer with vendor 0x1a2b does not match, and the one without a
    // usblp node counts like the others.
    EXPECT_EQ(access.GetPrinterCount(), 3);
}

// Selects the call whose result is compared: ReadStatus for kStatus, SendFirmwareData for
// kFirmware.
enum class Step { kStatus, kFirmware };

struct RouteFailure {
    const char* name;
    emulator::FaultSpec fault;
    Step step;
    std::int32_t code;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RouteFailure; failed cases are then reported by name instead of as raw bytes.
void PrintTo(const RouteFailure& failure, std::ostream* out) { *out << failure.name; }

class RouteFailureTest : public LibusbRouteTest,
                         public testing::WithParamInterface<RouteFailure> {};

// The codes are those of a usblp node failing the same way; the interface
// and the driver are given back either way. Time-outs wait the printer's
// 7 seconds.
TEST_P(RouteFailureTest, GivesTheNodeRoutesCodeAndGivesTheInterfaceBack) {
    emulator::PrinterSpec spec = BoundPrinter();
    spec.faults.push_back(GetParam().fault);
    ASSERT_EQ(m_testbed.AddPrinter(spec), 0);
    CUSBaccess access;
    PrepareTransfer(access, kMebibyte);

    std::int32_t result = status::kSuccess;
    if (GetParam().step == Step::kStatus) {
        result = access.ReadStatus();
    } else {
        // The kFirmware faults sit at data bytes, the earliest at 4096, so the header is expected
        // to go through and the fault to strike during the data.
        ASSERT_EQ(access.SendFirmwareHeader(), status::kSuccess);
        result = access.SendFirmwareData();
    }
    EXPECT_EQ(result, GetParam().code);
    // The access object is still alive here, so the interface must already have been given back
    // when the failing call returned, not first by a destructor. One copy of the record serves
    // both checks.
    const emulator::PrinterRecord record = m_testbed.Records()[0];
    ExpectInterfaceGivenBack(record);
    // Holds for each case: the status cases send no firmware, and the latest data fault is at
    // 524288 of 1048576 bytes.
    EXPECT_LT(record.dataReceived, kMebibyte);
}

// Status faults strike before command 0, firmware faults at a data byte. ENODEV and EPIPE are
// expected unchanged, but EPROTO is expected as EIO. Names become test name suffixes, so they must
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Faults, RouteFailureTest,
    testing::Values(
        RouteFailure{"NoReply", Fault(emulator::FaultKind::kNoReply, false, 0), Step::kStatus,
                     status::kReadFault},
        RouteFailure{"ShortReply", Fault(emulator::FaultKind::kShortReply, false, 0), Step::kStatus,
                     status::kReadFault},
        RouteFailure{"Busy", Fault(emulator::FaultKind::kBusy, false, 0), Step::kStatus, EBUSY},
        RouteFailure{"ShortWrite", Fault(emulator::FaultKind::kShortWrite, true, 4096),
                     Step::kFirmware, status::kWriteFault},
        RouteFailure{"StopsReading", Fault(emulator::FaultKind::kNoReply, true, 65536),
                     Step::kFirmware, status::kWriteFault},
        RouteFailure{"UnpluggedMidData", Fault(emulator::FaultKind::kUnplug, true, kMebibyte / 2),
                     Step::kFirmware, ENODEV},
        RouteFailure{"DeviceErrorMidData",
                     Fault(emulator::FaultKind::kWriteError, true, 8192, ENODEV), Step::kFirmware,
                     ENODEV},
        RouteFailure{"StalledEndpoint", Fault(emulator::FaultKind::kWriteError, true, 8192, EPIPE),
                     Step::kFirmware, EPIPE},
        RouteFailure{"BusError", Fault(emulator::FaultKind::kWriteError, true, 8192, EPROTO),
                     Step::kFirmware, EIO}),
    [](const testing::TestParamInfo<RouteFailure>& info) { return std::string(info.param.name); });

// A bulk IN transfer brings whole packets: the bytes beyond one read are the
// next read's, until the input is discarded.
TEST_F(LibusbRouteTest, ReplyBytesBeyondAReadAreKeptForTheNext) {
    ASSERT_EQ(m_testbed.AddPrinter(BoundPrinter()), 0);
    const std::vector<std::uint8_t> command = {0x1B, 0xE0, 0x00, 0x00, 0x00, 0x0F, 0x00};
    const std::vector<std::uint8_t> reply = emulator::MakeStatusReply(false);
    const auto device = platform::MakeSystemDeviceFile();
    ASSERT_EQ(device->Open(m_testbed.DeviceNode(0)), 0);

    std::size_t moved = 0;
    ASSERT_EQ(device->Write(command.data(), command.size(), moved), 0);
    ASSERT_EQ(moved, command.size());
    std::vector<std::uint8_t> first(5);
    // Together the two reads cover exactly one reply, so the second has to be filled without
    // another command being written.
    std::vector<std::uint8_t> rest(reply.size() - first.size());
    ASSERT_EQ(device->Read(first.data(), first.size(), moved), 0);
    ASSERT_EQ(moved, first.size());
    ASSERT_EQ(device->Read(rest.data(), rest.size(), moved), 0);
    ASSERT_EQ(moved, rest.size());
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(first, reply);

    ASSERT_EQ(device->Write(command.data(), command.size(), moved), 0);
    // Takes one byte and leaves the remainder of this reply pending. If DiscardInput did not drop
    // it, the full read below would start at the second byte of the old reply instead of the first
    // byte of the new one.
    ASSERT_EQ(device->Read(first.data(), 1, moved), 0);
    device->DiscardInput();
    ASSERT_EQ(device->Write(command.data(), command.size(), moved), 0);
    std::vector<std::uint8_t> again(reply.size());
    ASSERT_EQ(device->Read(again.data(), again.size(), moved), 0);
    EXPECT_EQ(again, reply);
    // Has to come before the check, which expects the release and the driver's re-attachment to be
    // done already.
    device->Close();
    ExpectInterfaceGivenBack(m_testbed.Records()[0]);
}

// Opens that fail before or at the claim leave nothing claimed and the
// driver bound.
struct OpenFailure {
    const char* name;
    std::uint8_t interfaceClass;
    bool unplugged;
    std::int32_t code;
};

void PrintTo(const OpenFailure& failure, std::ostream* out) { *out << failure.name; }

class OpenFailureTest : public LibusbRouteTest, public testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, LeavesTheDriverBound) {
    emulator::PrinterSpec spec = BoundPrinter();
    spec.interfaceClass = GetParam().interfaceClass;
    ASSERT_EQ(m_testbed.AddPrinter(spec), 0);
    // Taken while the printer is still plugged in; Open then gets a path that was valid once, as
    // when a printer disappears after being listed.
    const std::string node = m_testbed.DeviceNode(0);
    if (GetParam().unplugged) m_testbed.Unplug(0);
    const auto device = platform::MakeSystemDeviceFile();
    EXPECT_EQ(device->Open(node), GetParam().code);
    // Closing after a failed open must change nothing: a release or re-attachment without its
    // counterpart would upset the counts compared below.
    device->Close();
    const emulator::PrinterRecord record = m_testbed.Records()[0];
    ExpectInterfaceGivenBack(record);
    // Balanced counts would also accept a claim that was released again; zero shows that the
    // interface was never claimed.
    EXPECT_EQ(record.interfaceClaims, 0);
    // An unplugged printer has no interface left for a driver to be bound to, so this is checked
    // only while it is present.
    if (record.present) {
        EXPECT_TRUE(record.driverBound);
    }
}

constexpr std::uint8_t kMassStorageClass = 0x08;

// Each case has a single cause. Gone keeps 0x07, the USB printer class, and fails only because the
// node has vanished; NoPrinterInterface stays plugged in and fails only because of its interface
// class.
INSTANTIATE_TEST_SUITE_P(
    Opens, OpenFailureTest,
    testing::Values(OpenFailure{"Gone", 0x07, true, ENOENT},
                    OpenFailure{"NoPrinterInterface", kMassStorageClass, false, ENODEV}),
    [](const testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

}  // namespace
