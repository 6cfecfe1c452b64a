// SPDX-License-Identifier: MIT
// The updater's printer access on the real Linux device table and device
// files, against emulated USB printers: discovery by USB ids, a whole firmware
// transfer, and the status codes of printers that fail on the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <thread>
#include <tuple>

#include "config/Codes.h"
#include "platform/DeviceTable.h"
#include "printer/CUSBaccess.h"
#include "tests/integration/EmulatedPrinterSupport.h"
#include "tools/FirmwareBuilder.h"
#include "tools/PrinterEmulator.h"

namespace {

using integration::ExpectInterfaceGivenBack;
using integration::Fault;
using integration::kDriverName;
using integration::kMatchText;
using integration::kMebibyte;
using integration::Sha256;

emulator::PrinterSpec Printer(std::uint16_t vendor, std::uint16_t product, const char* serial) {
    emulator::PrinterSpec spec;
    spec.vendorId = vendor;
    spec.productId = product;
    spec.serial = serial;
    return spec;
}

class PrinterAccessTest : public integration::EmulatedPrinterTest {};

TEST_F(PrinterAccessTest, TwoOfThreeDevicesMatchAndKeepTheirSerials) {
    ASSERT_EQ(m_testbed.AddPrinter(Printer(0xfeed, 0xface, "SN-A")), 0);
    ASSERT_EQ(m_testbed.AddPrinter(Printer(0x1a2b, 0x3c4d, "SN-OTHER")), 1);
    ASSERT_EQ(m_testbed.AddPrinter(Printer(0xfeed, 0xface, "SN-B")), 2);

    std::vector<std::string> names;
    ASSERT_EQ(platform::MakeSystemDeviceTable()->ListNames(names), status::kSuccess);
    EXPECT_EQ(names.size(), 3u);

    CUSBaccess access;
    ASSERT_EQ(access.FindPrinters(kMatchText, kDriverName), status::kSuccess);
    ASSERT_EQ(access.GetPrinterCount(), 2);
    std::vector<std::string> serials;
    for (int i = 0; i < access.GetPrinterCount(); ++i) {
        serials.push_back(access.GetSerialNumber());
        access.NextPrinter();
    }
    // libudev lists in no particular order.
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<std::string>{"SN-A", "SN-B"}));
}

// The same printer on either route; on the libusb route, one whose interface
// a kernel driver holds.
class RouteTest : public PrinterAccessTest, public testing::WithParamInterface<emulator::Route> {
protected:
    emulator::PrinterSpec RoutePrinter() const {
        emulator::PrinterSpec spec = Printer(0xfeed, 0xface, "SN1");
        spec.route = GetParam();
        if (GetParam() == emulator::Route::kLibusb) spec.kernelDriver = integration::kBoundDriver;
        return spec;
    }
};

TEST_P(RouteTest, OneMebibyteFirmwareArrivesWhole) {
    const bool libusb = GetParam() == emulator::Route::kLibusb;
    emulator::PrinterSpec spec = RoutePrinter();
    spec.version = 0x0123;
    ASSERT_EQ(m_testbed.AddPrinter(spec), 0);
    CUSBaccess access;
    PrepareTransfer(access, kMebibyte);

    ASSERT_EQ(access.ReadStatus(), status::kSuccess);
    EXPECT_FALSE(access.IsNotReady());
    ASSERT_EQ(access.ReadIdentity(), status::kSuccess);
    EXPECT_EQ(access.GetPrinterVersion(), 0x0123);
    ASSERT_EQ(access.SendFirmwareHeader(), status::kSuccess);
    ASSERT_EQ(access.SendFirmwareData(), status::kSuccess);

    emulator::PrinterRecord record = SettledRecord(kMebibyte);
    EXPECT_EQ(record.commands, (std::vector<std::string>{"status", "identity", "header", "data"}));
    EXPECT_EQ(record.header,
              std::vector<std::uint8_t>(m_firmware.begin(), m_firmware.begin() + 128));
    EXPECT_EQ(record.dataReceived, kMebibyte);
    EXPECT_EQ(record.dataSha256, Sha256(m_firmware.data() + 128, kMebibyte));
    EXPECT_EQ(record.strayBytes, 0u);
    if (libusb) {
        // Each command opens the printer, claims its interface and gives it
        // back, and the driver comes back each time.
        EXPECT_EQ(record.interfaceClaims, 4);
        EXPECT_EQ(record.driverDetaches, 4);
        EXPECT_TRUE(record.driverBound);
        ExpectInterfaceGivenBack(record);
    }
}

// A status reply followed by a stale identity of version 0.99: the identity
// command must read the printer's own reply, version 2.00.
TEST_P(RouteTest, SurplusReplyBytesAreNotTheNextReply) {
    emulator::PrinterSpec spec = RoutePrinter();
    spec.version = 0x0200;
    emulator::FaultSpec longReply = Fault(emulator::FaultKind::kLongReply, false, 0);
    longReply.staleVersion = 0x0099;
    spec.faults.push_back(longReply);
    ASSERT_EQ(m_testbed.AddPrinter(spec), 0);
    CUSBaccess access;
    ASSERT_EQ(access.FindPrinters(kMatchText, kDriverName), status::kSuccess);

    ASSERT_EQ(access.ReadStatus(), status::kSuccess);
    ASSERT_EQ(access.ReadIdentity(), status::kSuccess);
    EXPECT_EQ(access.GetPrinterVersion(), 0x0200);
}

INSTANTIATE_TEST_SUITE_P(Routes, RouteTest,
                         testing::Values(emulator::Route::kUsblp, emulator::Route::kLibusb),
                         [](const auto& info) {
                             return std::string(info.param == emulator::Route::kUsblp ? "Usblp"
                                                                                      : "Libusb");
                         });

TEST_F(PrinterAccessTest, NotReadyPrinterSaysSo) {
    emulator::PrinterSpec spec = Printer(0xfeed, 0xface, "SN1");
    spec.notReady = true;
    ASSERT_EQ(m_testbed.AddPrinter(spec), 0);
    CUSBaccess access;
    ASSERT_EQ(access.FindPrinters(kMatchText, kDriverName), status::kSuccess);
    ASSERT_EQ(access.ReadStatus(), status::kSuccess);
    EXPECT_TRUE(access.IsNotReady());
}

struct DataFailure {
    const char* name;
    emulator::FaultSpec fault;
    std::vector<std::int32_t> codes;
};

void PrintTo(const DataFailure& failure, std::ostream* out) { *out << failure.name; }

class DataFailureTest : public PrinterAccessTest,
                        public testing::WithParamInterface<DataFailure> {};

// A printer that fails in the middle of the data gives the system's code at
// once: a time-out would have given the short-write code instead.
TEST_P(DataFailureTest, GivesTheSystemCode) {
    emulator::PrinterSpec spec = Printer(0xfeed, 0xface, "SN1");
    spec.faults.push_back(GetParam().fault);
    ASSERT_EQ(m_testbed.AddPrinter(spec), 0);
    CUSBaccess access;
    PrepareTransfer(access, kMebibyte);
    ASSERT_EQ(access.SendFirmwareHeader(), status::kSuccess);
    std::int32_t result = access.SendFirmwareData();
    const auto& codes = GetParam().codes;
    EXPECT_NE(std::find(codes.begin(), codes.end(), result), codes.end()) << "result " << result;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DataFailureTest,
    testing::Values(DataFailure{"unplugged",
                                Fault(emulator::FaultKind::kUnplug, true, kMebibyte / 2),
                                {EIO, ENODEV}},
                    DataFailure{"writeerror",
                                Fault(emulator::FaultKind::kWriteError, true, 8192, ENODEV),
                                {ENODEV}}),
    [](const testing::TestParamInfo<DataFailure>& info) { return std::string(info.param.name); });

// A printer gone since the search is a printer that went away, not a missing file.
TEST_F(PrinterAccessTest, UnpluggedPrinterCannotBeOpenedAgain) {
    ASSERT_EQ(m_testbed.AddPrinter(Printer(0xfeed, 0xface, "SN1")), 0);
    CUSBaccess access;
    ASSERT_EQ(access.FindPrinters(kMatchText, kDriverName), status::kSuccess);
    m_testbed.Unplug(0);
    EXPECT_EQ(access.ReadStatus(), ENODEV);
}

// These wait out the printer's 7-second time-out.
TEST_F(PrinterAccessTest, PrinterThatNeverAnswersGivesTheReadFault) {
    emulator::PrinterSpec spec = Printer(0xfeed, 0xface, "SN1");
    spec.faults.push_back(Fault(emulator::FaultKind::kNoReply, false, 0));
    ASSERT_EQ(m_testbed.AddPrinter(spec), 0);
    CUSBaccess access;
    ASSERT_EQ(access.FindPrinters(kMatchText, kDriverName), status::kSuccess);
    EXPECT_EQ(access.ReadStatus(), status::kReadFault);
}

TEST_F(PrinterAccessTest, ShortWriteGivesTheWriteFault) {
    emulator::PrinterSpec spec = Printer(0xfeed, 0xface, "SN1");
    spec.faults.push_back(Fault(emulator::FaultKind::kShortWrite, true, 4096));
    ASSERT_EQ(m_testbed.AddPrinter(spec), 0);
    CUSBaccess access;
    PrepareTransfer(access, 65536);
    ASSERT_EQ(access.SendFirmwareHeader(), status::kSuccess);
    EXPECT_EQ(access.SendFirmwareData(), status::kWriteFault);
    EXPECT_EQ(m_testbed.Records()[0].dataReceived, 4096u);
}

}  // namespace

namespace {

// The device table asks udev at each open whether the node still belongs to
// the printer of the search, on either route. Device numbers are reused: a
// printer plugged in where another was pulled out may get its node.
struct NodeChange {
    const char* name;
    std::optional<std::string> serial;  // the printer's at the search
    std::function<void(emulator::Testbed&)> change;
    bool samePrinter;
};

const NodeChange kNodeChanges[] = {
    {"Unchanged", "SN1", [](emulator::Testbed&) {}, true},
    {"OtherSerial", "SN1", [](emulator::Testbed& t) { t.Swap(0, "SN2"); }, false},
    {"SameSerialPluggedAgain", "SN1", [](emulator::Testbed& t) { t.Swap(0, std::nullopt); }, true},
    {"NoSerialUnchanged", std::nullopt, [](emulator::Testbed&) {}, true},
    {"NoSerialPluggedAgain", std::nullopt, [](emulator::Testbed& t) { t.Swap(0, std::nullopt); },
     false},
    {"Unplugged", "SN1", [](emulator::Testbed& t) { t.Unplug(0); }, false},
};

std::ostream& operator<<(std::ostream& out, const NodeChange& c) { return out << c.name; }

class NodeChangeTest : public PrinterAccessTest,
                       public testing::WithParamInterface<std::tuple<NodeChange, emulator::Route>> {
};

TEST_P(NodeChangeTest, OnlyThePrinterOfTheSearchIsConfirmed) {
    const auto& [change, route] = GetParam();
    emulator::PrinterSpec spec = Printer(0xfeed, 0xface, "SN1");
    spec.serial = change.serial;
    spec.route = route;
    ASSERT_EQ(m_testbed.AddPrinter(spec), 0);
    const auto table = platform::MakeSystemDeviceTable();
    std::vector<std::string> names;
    ASSERT_EQ(table->ListNames(names), status::kSuccess);
    ASSERT_EQ(names.size(), 1u);

    change.change(m_testbed);

    std::string target;
    std::string unit;
    EXPECT_EQ(table->ConfirmTarget(names[0], target, unit), change.samePrinter);
    if (change.samePrinter) {
        EXPECT_EQ(target, m_testbed.DeviceNode(0));
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, NodeChangeTest,
                         testing::Combine(testing::ValuesIn(kNodeChanges),
                                          testing::Values(emulator::Route::kUsblp,
                                                          emulator::Route::kLibusb)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == emulator::Route::kUsblp ? "Usblp"
                                                                                        : "Libusb");
                         });

// Another printer at the node after the checks: the header and data chosen
// for the first printer never reach it.
TEST_F(PrinterAccessTest, PrinterSwappedAfterTheChecksReceivesNothing) {
    emulator::PrinterSpec spec = Printer(0xfeed, 0xface, "SN1");
    emulator::FaultSpec swap = Fault(emulator::FaultKind::kSwap, false, 1);
    swap.swapSerial = "SN2";
    spec.faults.push_back(swap);
    ASSERT_EQ(m_testbed.AddPrinter(spec), 0);
    CUSBaccess access;
    PrepareTransfer(access, 4096);
    ASSERT_EQ(access.ReadStatus(), status::kSuccess);
    ASSERT_EQ(access.ReadIdentity(), status::kSuccess);

    EXPECT_EQ(access.SendFirmwareHeader(), ENODEV);
    EXPECT_EQ(access.SendFirmwareData(), ENODEV);
    const emulator::PrinterRecord record = m_testbed.Records()[0];
    EXPECT_EQ(record.commands, (std::vector<std::string>{"status", "identity"})) << record.ToJson();
    EXPECT_TRUE(record.header.empty());
    EXPECT_EQ(record.dataReceived, 0u);
}

// Two updaters in one process meet at the printer's lock as two processes do.
TEST_F(PrinterAccessTest, SecondUpdaterTouchesABusyPrinterNot) {
    ASSERT_EQ(m_testbed.AddPrinter(Printer(0xfeed, 0xface, "SN1")), 0);
    CUSBaccess first;
    CUSBaccess second;
    PrepareTransfer(first, 4096);
    ASSERT_EQ(second.FindPrinters(kMatchText, kDriverName), status::kSuccess);

    ASSERT_EQ(first.ReadStatus(), status::kSuccess);
    EXPECT_EQ(second.ReadStatus(), EBUSY);
    EXPECT_EQ(m_testbed.Records()[0].commands, (std::vector<std::string>{"status"}));
}

}  // namespace
