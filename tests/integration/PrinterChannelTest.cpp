// SPDX-License-Identifier: MIT
// The printer channel on the libusb route, on the descriptor layouts real
// printers have: which devices are listed, which interface is claimed and
// which setting chosen, where the command and its reply travel; and an
// interface that another program holds.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/DeviceFile.h"
#include "platform/StatusCodes.h"
#include "printer/CUSBaccess.h"
#include "tests/integration/EmulatedPrinterSupport.h"
#include "tools/PrinterEmulator.h"
#include "tools/UsbLayout.h"

namespace {

using integration::ExpectInterfaceGivenBack;
using integration::Fault;

constexpr const char* kModel = "VID_1A2B&PID_3C4D";
constexpr const char* kDriverName = "usblp";
constexpr std::uint64_t kStatusCommandBytes = 7;
constexpr std::uint64_t kStatusReplyBytes = 15;

emulator::PrinterSpec LayoutPrinter(const std::string& layout) {
    emulator::PrinterSpec spec;
    spec.vendorId = 0x1a2b;
    spec.productId = 0x3c4d;
    spec.serial = "SN-CHANNEL";
    spec.route = emulator::Route::kLibusb;
    std::string error;
    EXPECT_TRUE(emulator::ParseUsbLayout(layout, spec.usbLayout, error)) << error;
    return spec;
}

struct Layout {
    const char* name;
    const char* layout;
    bool listed;
    // Where the commands go: the interface, its setting, the endpoints.
    int interfaceNumber;
    int altSetting;
    std::uint8_t out;
    std::uint8_t in;
    std::vector<std::string> settingsChosen;  // at one open
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class PrinterChannelTest : public integration::EmulatedPrinterTest,
                           public testing::WithParamInterface<Layout> {};

// Listed or not; when listed, the status command and its reply cross the
// channel's endpoints and nothing else, on the one interface claimed.
TEST_P(PrinterChannelTest, CommandsTakeTheBidirectionalChannel) {
    const Layout& expected = GetParam();
    ASSERT_EQ(m_testbed.AddPrinter(LayoutPrinter(expected.layout)), 0);
    CUSBaccess access;
    ASSERT_EQ(access.FindPrinters(kModel, kDriverName), status::kSuccess);
    ASSERT_EQ(access.GetPrinterCount(), expected.listed ? 1 : 0);
    if (expected.listed) {
        EXPECT_EQ(access.ReadStatus(), status::kSuccess);
    } else {
        // Not even when asked directly.
        const auto device = platform::MakeSystemDeviceFile();
        EXPECT_EQ(device->Open(m_testbed.DeviceNode(0)), ENODEV);
    }

    const emulator::PrinterRecord record = m_testbed.Records()[0];
    SCOPED_TRACE(record.ToJson());
    ExpectInterfaceGivenBack(record);
    if (!expected.listed) {
        EXPECT_TRUE(record.interfacesClaimed.empty());
        EXPECT_TRUE(record.usbTraffic.empty());
        return;
    }
    EXPECT_EQ(record.commands, std::vector<std::string>{"status"});
    EXPECT_EQ(record.interfacesClaimed, std::vector<int>{expected.interfaceNumber});
    EXPECT_EQ(record.altSettingsChosen, expected.settingsChosen);
    ASSERT_EQ(record.usbTraffic.size(), 2u);
    for (const emulator::EndpointTraffic& traffic : record.usbTraffic) {
        EXPECT_EQ(traffic.interfaceNumber, expected.interfaceNumber);
        EXPECT_EQ(traffic.altSetting, expected.altSetting);
    }
    EXPECT_EQ(record.usbTraffic[0].endpoint, expected.out);
    EXPECT_EQ(record.usbTraffic[0].bytes, kStatusCommandBytes);
    EXPECT_EQ(record.usbTraffic[1].endpoint, expected.in);
    EXPECT_EQ(record.usbTraffic[1].bytes, kStatusReplyBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PrinterChannelTest,
    testing::Values(
        Layout{"BidirectionalOnly", "bidirectional", true, 0, 0, 0x01, 0x82, {}},
        Layout{"UnidirectionalBidirectionalVendor", "alternates", true, 0, 1, 0x01, 0x82, {"0.1"}},
        // Setting 0 is chosen too: the interface could be on IPP over USB.
        Layout{"BidirectionalThenIppOverUsb", "ipp-alternate", true, 0, 0, 0x01, 0x81, {"0.0"}},
        Layout{"MultifunctionIppOverUsbFirst", "multifunction", true, 1, 0, 0x02, 0x82, {}},
        Layout{"IppOverUsbOnly", "ipp-only", false, 0, 0, 0, 0, {}},
        // sysfs shows the interface's current setting, vendor-specific: only
        // the descriptors tell of the printer setting behind it.
        Layout{
            "VendorSpecificFirst", "ff/ff/ff@01.81+7/1/2@01.81", true, 0, 1, 0x01, 0x81, {"0.1"}},
        Layout{"BidirectionalWithoutInEndpointPassedOver",
               "7/1/2@01:7/1/2@02.82",
               true,
               1,
               0,
               0x02,
               0x82,
               {}},
        Layout{"UnidirectionalAndPacketOnly", "7/1/1@01+7/1/3@01.82", false, 0, 0, 0, 0, {}}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

class HeldInterfaceTest : public integration::EmulatedPrinterTest {
protected:
    // Another program with the printer's node open, holding its interface
    // until ReleaseHolder. The pipes' far ends go to it alone.
    pid_t StartHolder(const std::string& node, const char* expected = "0\n") {
        int ready[2] = {-1, -1};
        EXPECT_EQ(pipe2(ready, O_CLOEXEC), 0);
        int release[2] = {-1, -1};
        EXPECT_EQ(pipe2(release, O_CLOEXEC), 0);
        fcntl(ready[1], F_SETFD, 0);
        fcntl(release[0], F_SETFD, 0);
        const pid_t holder = m_testbed.StartCommand(
            {USBREFIRM_HOLD_PRINTER, node, std::to_string(ready[1]), std::to_string(release[0])});
        close(ready[1]);
        close(release[0]);
        m_releases[holder] = release[1];
        // The open's result, then the explanation of a failed one.
        std::string said;
        char buffer[256];
        for (ssize_t got = 0; (got = read(ready[0], buffer, sizeof buffer)) > 0;) {
            said.append(buffer, static_cast<std::size_t>(got));
        }
        close(ready[0]);
        const std::size_t firstLineEnd = said.find('\n') + 1;
        EXPECT_EQ(said.substr(0, firstLineEnd), expected);
        m_lastProblem = said.substr(firstLineEnd);
        return holder;
    }
    int ReleaseHolder(pid_t holder) {
        close(m_releases[holder]);
        m_releases.erase(holder);
        return emulator::Testbed::WaitCommand(holder);
    }

    std::map<pid_t, int> m_releases;  // each holder's end of its release pipe
    std::string m_lastProblem;        // why the last holder's open failed
};

// The claim fails as before (EBUSY, communication failure) and the notice
// says who holds the interface and what to do.
TEST_F(HeldInterfaceTest, AnotherProgramsInterfaceGivesBusyAndTheFix) {
    emulator::PrinterSpec spec = LayoutPrinter("multifunction");
    spec.faults.push_back(Fault(emulator::FaultKind::kBusy, false, 0));
    ASSERT_EQ(m_testbed.AddPrinter(spec), 0);
    CUSBaccess access;
    ASSERT_EQ(access.FindPrinters(kModel, kDriverName), status::kSuccess);
    ASSERT_EQ(access.GetPrinterCount(), 1);

    EXPECT_EQ(access.ReadStatus(), EBUSY);
    const std::string notice = access.GetRefusalNotice();
    EXPECT_EQ(notice.rfind("usbrefirm: printer " + m_testbed.DeviceNode(0) + ": ", 0), 0u)
        << notice;
    for (const char* part : {"another program holds the printer's interface through libusb",
                             "ipp-usb", "sudo systemctl stop ipp-usb", "print job"}) {
        EXPECT_NE(notice.find(part), std::string::npos) << part << " in " << notice;
    }
    const emulator::PrinterRecord record = m_testbed.Records()[0];
    EXPECT_EQ(record.claimsRefused, 1);
    EXPECT_TRUE(record.interfacesClaimed.empty());
    EXPECT_TRUE(record.commands.empty());
}

// Two programs on one printer: the second one's claim fails EBUSY, naming the
// first; the printer serves the second once the first has let go.
TEST_F(HeldInterfaceTest, SecondProgramIsRefusedUntilTheFirstLetsGo) {
    ASSERT_EQ(m_testbed.AddPrinter(LayoutPrinter("multifunction")), 0);
    const std::string node = m_testbed.DeviceNode(0);
    const pid_t holder = StartHolder(node);
    const auto device = platform::MakeSystemDeviceFile();

    EXPECT_EQ(device->Open(node), EBUSY);
    const std::string problem = device->OpenProblem();
    EXPECT_NE(problem.find("hold-printer (process " + std::to_string(holder) + ")"),
              std::string::npos)
        << problem;
    EXPECT_EQ(ReleaseHolder(holder), 0);

    ASSERT_EQ(device->Open(node), 0);
    EXPECT_TRUE(device->OpenProblem().empty());
    const std::vector<std::uint8_t> status = {0x1B, 0xE0, 0x00, 0x00, 0x00, 0x0F, 0x00};
    std::size_t moved = 0;
    ASSERT_EQ(device->Write(status.data(), status.size(), moved), 0);
    std::vector<std::uint8_t> reply(kStatusReplyBytes);
    EXPECT_EQ(device->Read(reply.data(), reply.size(), moved), 0);
    EXPECT_EQ(moved, reply.size());
    device->Close();

    const emulator::PrinterRecord record = m_testbed.Records()[0];
    SCOPED_TRACE(record.ToJson());
    EXPECT_EQ(record.claimsRefused, 1);
    EXPECT_EQ(record.interfaceClaims, 2);
    ExpectInterfaceGivenBack(record);
    EXPECT_EQ(record.commands, std::vector<std::string>{"status"});
}

// As usblp: an lp node is open in one file at a time. Another program's
// open fails EBUSY while the first has it, naming the first, another
// printer's node stays free, and the node opens again once the first program
// let go.
TEST_F(HeldInterfaceTest, LpNodeIsOpenInOneProgramAtATime) {
    for (const emulator::Route route : {emulator::Route::kUsblp, emulator::Route::kBoth}) {
        emulator::PrinterSpec spec = LayoutPrinter("bidirectional");
        spec.route = route;
        ASSERT_GE(m_testbed.AddPrinter(spec), 0);
    }
    const pid_t first = StartHolder("/dev/usb/lp0");
    const std::string busy = std::to_string(EBUSY) + "\n";
    EXPECT_EQ(ReleaseHolder(StartHolder("/dev/usb/lp0", busy.c_str())), 1);
    EXPECT_NE(m_lastProblem.find("another program, hold-printer (process " + std::to_string(first) +
                                 "), has the printer's node open"),
              std::string::npos)
        << m_lastProblem;
    EXPECT_EQ(ReleaseHolder(StartHolder("/dev/usb/lp1")), 0);
    EXPECT_EQ(ReleaseHolder(first), 0);
    EXPECT_EQ(ReleaseHolder(StartHolder("/dev/usb/lp0")), 0);
}

}  // namespace
