// SPDX-License-Identifier: MIT
// The emulator seen from a program: replies, records and faults on the
// emulated nodes, reached through umockdev's preload in this process.

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <thread>

#include "tests/tools/RawNode.h"
#include "tools/PrinterEmulator.h"

namespace {

using emulatortest::RawNode;

// Drives emulated printers through their device nodes and compares what the nodes answer with what
// the testbed recorded. A test sets up a Testbed, adds printers from a PrinterSpec that may carry
// faults, and only then asks for a node, since the faults are read from the spec as it is added.
// Exchange opens the node for a single command and returns the reply, which is shorter than asked
// for when the printer sends less. SendFirmware plays a whole update, and Records afterwards tells
// what reached the printer.
std::vector<std::uint8_t> Exchange(const std::string& node,
                                   const std::vector<std::uint8_t>& command,
                                   std::size_t replySize) {
    RawNode device(node);
    int error = 0;
    EXPECT_EQ(device.Write(command, error), command.size());
    return device.Read(replySize);
}

std::string Sha256(const std::vector<std::uint8_t>& bytes) {
    // GLib allocates the text and leaves it to the caller, so it is copied into a string before it
    // is freed.
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, bytes.data(), bytes.size());
    std::string text = hex;
    g_free(hex);
    return text;
}

// Multiples of 7 alone would repeat after 256 bytes; adding i / 251 shifts the pattern as it goes
// on. Index 0 gives 0 while index 256 gives 1793, stored as 1, so a lost or swapped block changes
// the digest.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// Sends the header and data commands in one open each, as the updater does.
void SendFirmware(const std::string& node, const std::vector<std::uint8_t>& header,
                  const std::vector<std::uint8_t>& data) {
    int error = 0;
    {
        // The inner block closes this device before the next one is opened, so that the header and
        // the data travel in separate opens.
        RawNode device(node);
        auto command = emulatortest::HeaderCommand();
        command.insert(command.end(), header.begin(), header.end());
        EXPECT_EQ(device.Write(command, error), command.size());
    }
    RawNode device(node);
    // The command announces the length before the data follows, and the record keeps the announced
    // and the received count apart.
    auto command = emulatortest::DataCommand(static_cast<std::uint32_t>(data.size()));
    command.insert(command.end(), data.begin(), data.end());
    EXPECT_EQ(device.Write(command, error), command.size());
}

TEST(EmulatorTest, StatusReplyCarriesTheNotReadyFlag) {
    struct Case {
        bool notReady;
        std::uint8_t byte5;
    } cases[] = {{false, 0x00}, {true, 0x80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notReady);
        // A testbed for each pass, so the printer is again the first one, at index 0.
        emulator::Testbed testbed;
        emulator::PrinterSpec spec;
        spec.notReady = c.notReady;
        ASSERT_EQ(testbed.AddPrinter(spec), 0);
        auto reply = Exchange(testbed.DeviceNode(0), emulatortest::StatusCommand(), 15);
        // Asserted because byte 5 is read next; a short reply must end the test here.
        ASSERT_EQ(reply.size(), 15u);
        EXPECT_EQ(reply[5], c.byte5);
    }
}

TEST(EmulatorTest, IdentityReplyCarriesVendorModelAndVersionDigits) {
    struct Case {
        std::uint16_t version;
        const char* digits;
    } cases[] = {{0x0123, "123"}, {0x0099, "099"}, {0x0210, "210"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        emulator::Testbed testbed;
        emulator::PrinterSpec spec;
        spec.vendorText = "ACME";
        spec.model = "PX-1000";
        spec.version = c.version;
        ASSERT_EQ(testbed.AddPrinter(spec), 0);
        auto reply = Exchange(testbed.DeviceNode(0), emulatortest::IdentityCommand(), 36);
        ASSERT_EQ(reply.size(), 36u);
        // Vendor and model fill fixed fields of 8 and 16 bytes, padded with spaces: "ACME" gets 4
        // of them and "PX-1000" gets 9.
        EXPECT_EQ(std::string(reply.begin() + 8, reply.begin() + 16), "ACME    ");
        EXPECT_EQ(std::string(reply.begin() + 16, reply.begin() + 32), "PX-1000         ");
        EXPECT_EQ(std::string(reply.begin() + 33, reply.end()), c.digits);
    }
}

TEST(EmulatorTest, RecordsCommandsHeaderAndDataDigest) {
    emulator::Testbed testbed;
    ASSERT_EQ(testbed.AddPrinter({}), 0);
    const std::string node = testbed.DeviceNode(0);
    Exchange(node, emulatortest::StatusCommand(), 15);
    Exchange(node, emulatortest::IdentityCommand(), 36);
    auto header = Pattern(128);
    // An odd length, one byte over 4096, so that a remainder lost after a round block would show.
    auto data = Pattern(4097);
    SendFirmware(node, header, data);
    // The last bytes may still be on their way through the terminal.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    auto records = testbed.Records();
    ASSERT_EQ(records.size(), 1u);
    const auto& record = records[0];
    EXPECT_EQ(record.commands, (std::vector<std::string>{"status", "identity", "header", "data"}));
    // 4097 is 0x1001, seen as 1001 before the last byte, high byte first.
    EXPECT_EQ(record.commandBytes[3], "1bf9000000000000100100");
    EXPECT_EQ(record.header, header);
    EXPECT_EQ(record.dataDeclared, 4097u);
    EXPECT_EQ(record.dataReceived, 4097u);
    EXPECT_EQ(record.dataSha256, Sha256(data));
    EXPECT_NE(record.ToJson().find("\"dataSha256\":\"" + Sha256(data) + "\""), std::string::npos);
    // Every command is complete: each is stamped when its bytes arrived and
    // when its header or data did, in the order they arrived.
    ASSERT_EQ(record.commandAt.size(), record.commands.size());
    // Both lists must be as long as the commands before the loop indexes them.
    ASSERT_EQ(record.commandDoneAt.size(), record.commands.size());
    for (std::size_t i = 0; i < record.commands.size(); ++i) {
        SCOPED_TRACE(record.commands[i]);
        EXPECT_GT(record.commandAt[i], 0);
        EXPECT_GE(record.commandDoneAt[i], record.commandAt[i]);
        if (i > 0) {
            EXPECT_GE(record.commandAt[i], record.commandDoneAt[i - 1]);
        }
    }
}

TEST(EmulatorTest, ShortReplyFaultCutsOneReplyOnly) {
    emulator::Testbed testbed;
    emulator::PrinterSpec spec;
    emulator::FaultSpec fault;
    fault.kind = emulator::FaultKind::kShortReply;
    // Counted from 0, so the second of the three exchanges is cut to 20 bytes, and the third shows
    // that the fault is spent.
    fault.position = 1;
    fault.replyBytes = 20;
    spec.faults.push_back(fault);
    ASSERT_EQ(testbed.AddPrinter(spec), 0);
    const std::string node = testbed.DeviceNode(0);
    EXPECT_EQ(Exchange(node, emulatortest::IdentityCommand(), 36).size(), 36u);
    EXPECT_EQ(Exchange(node, emulatortest::IdentityCommand(), 36).size(), 20u);
    EXPECT_EQ(Exchange(node, emulatortest::IdentityCommand(), 36).size(), 36u);
}

TEST(EmulatorTest, UnplugInTheDataHangsUpAndRemovesTheNode) {
    emulator::Testbed testbed;
    emulator::PrinterSpec spec;
    emulator::FaultSpec fault;
    fault.kind = emulator::FaultKind::kUnplug;
    fault.atData = true;
    // With atData set, the position counts bytes of data without the command before them; the
    // record below shows 8192 bytes received.
    fault.position = 8192;
    spec.faults.push_back(fault);
    ASSERT_EQ(testbed.AddPrinter(spec), 0);
    const std::string node = testbed.DeviceNode(0);
    {
        RawNode device(node);
        auto command = emulatortest::DataCommand(65536);
        auto data = Pattern(65536);
        command.insert(command.end(), data.begin(), data.end());
        int error = 0;
        EXPECT_LT(device.Write(command, error, 3000), command.size());
        EXPECT_EQ(error, ENODEV);  // as the kernel's usblp answers once the printer left
    }
    // Opened by the old name after the first device was closed: the node itself must be gone,
    // along with its entry under /sys.
    RawNode again(node);
    EXPECT_FALSE(again.IsOpen());
    EXPECT_EQ(again.OpenError(), ENOENT);
    struct stat info {};
    EXPECT_NE(stat("/sys/class/usbmisc/lp0", &info), 0);
    // The record outlives the printer, so what it received before it left can still be read.
    auto record = testbed.Records()[0];
    EXPECT_FALSE(record.present);
    EXPECT_EQ(record.dataReceived, 8192u);
    EXPECT_EQ(record.commandDoneAt, (std::vector<std::int64_t>{0}));  // the data never completed
    EXPECT_EQ(record.faultsFired, (std::vector<std::string>{"unplug@data:8192"}));
}

// A printer that stops reading or leaves inside a write, as the kernel's
// usblp shows it (seen with a USB printer gadget, scripts/kernel-test): the
// write returns its whole count, because usblp took the block for its
// transfer; that transfer never finishes, so the node does not become
// writable (a stall) or hangs up (an unplug), and the next write fails.
TEST(EmulatorTest, PrinterStoppingInsideAWriteLeavesTheWriteWholeAndTheNextOneFailing) {
    struct Case {
        emulator::FaultKind kind;
        short revents;  // what a poll for writing sees within 300 ms
        int nextError;
    } cases[] = {{emulator::FaultKind::kNoReply, 0, EAGAIN},
                 {emulator::FaultKind::kUnplug, POLLOUT | POLLHUP, ENODEV}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        emulator::Testbed testbed;
        emulator::PrinterSpec spec;
        emulator::FaultSpec fault;
        fault.kind = c.kind;
        fault.atData = true;
        fault.position = 1000;
        spec.faults.push_back(fault);
        ASSERT_EQ(testbed.AddPrinter(spec), 0);
        RawNode device(testbed.DeviceNode(0));
        auto bytes = emulatortest::DataCommand(4096);
        const auto data = Pattern(4096);
        bytes.insert(bytes.end(), data.begin(), data.end());
        // A bare system call, because the count returned by one single write is what matters here.
        EXPECT_EQ(::write(device.Fd(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        pollfd entry{device.Fd(), POLLOUT, 0};
        ::poll(&entry, 1, 300);
        // Other bits, such as POLLERR, may be set as well and are masked out. For the stall, poll
        // runs its full 300 ms and neither bit is set.
        EXPECT_EQ(entry.revents & (POLLOUT | POLLHUP), c.revents);
        errno = 0;
        EXPECT_EQ(::write(device.Fd(), bytes.data(), 16), -1);
        EXPECT_EQ(errno, c.nextError);
        // The printer took 1000 data bytes although the first write reported its 4096 and the
        // command as written.
        EXPECT_EQ(testbed.Records()[0].dataReceived, 1000u);
    }
}

TEST(EmulatorTest, WriteFaultsShortenOrFailTheWriteThatCarriesTheByte) {
    struct Case {
        emulator::FaultKind kind;
        std::size_t written;
        int error;
    } cases[] = {{emulator::FaultKind::kShortWrite, 6, 0},
                 {emulator::FaultKind::kWriteError, 0, ENODEV}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        emulator::Testbed testbed;
        emulator::PrinterSpec spec;
        emulator::FaultSpec fault;
        fault.kind = c.kind;
        // Position 0 puts the fault on the very first byte, so it strikes the write that carries
        // the status command.
        fault.position = 0;
        // Set for both kinds, but the short write is expected to end with 6 bytes and no error;
        // only the failing write reports this number.
        fault.errorNumber = ENODEV;
        spec.faults.push_back(fault);
        ASSERT_EQ(testbed.AddPrinter(spec), 0);
        RawNode device(testbed.DeviceNode(0));
        int error = 0;
        EXPECT_EQ(device.Write(emulatortest::StatusCommand(), error, 500), c.written);
        EXPECT_EQ(error, c.error);
    }
}

TEST(EmulatorTest, RestartedPrinterComesBackWithTheHeaderVersion) {
    emulator::Testbed testbed;
    emulator::PrinterSpec spec;
    spec.restartAfter = std::chrono::milliseconds(300);
    ASSERT_EQ(testbed.AddPrinter(spec), 0);
    auto header = std::vector<std::uint8_t>(128, 0);
    // These two bytes carry the version: 2 and 7 come back as the digits "207", the second number
    // filled to two places.
    header[10] = 2;
    header[11] = 7;
    SendFirmware(testbed.DeviceNode(0), header, Pattern(1000));
    std::string node;
    // Waits in steps of 50 ms, 5 seconds at most, well above the 300 ms set for the restart, and
    // stops as soon as the printer is present.
    for (int wait = 0; wait < 100; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (testbed.Records()[0].present) break;
    }
    auto record = testbed.Records()[0];
    ASSERT_TRUE(record.present);
    EXPECT_EQ(record.restarts, 1);
    EXPECT_EQ(record.deviceNode, "/dev/usb/lp1");
    // The printer returns as lp1 instead of lp0, so the node has to be taken from the new record.
    auto reply = Exchange(record.deviceNode, emulatortest::IdentityCommand(), 36);
    ASSERT_EQ(reply.size(), 36u);
    EXPECT_EQ(std::string(reply.begin() + 33, reply.end()), "207");
}

TEST(EmulatorTest, RunCommandReturnsTheExitStatusAndSeesTheNodes) {
    emulator::Testbed testbed;
    ASSERT_EQ(testbed.AddPrinter({}), 0);
    // The shell reaches exit 3 only if the node's entry exists, so the value 3 proves both that
    // the program sees it and that its status is passed on.
    EXPECT_EQ(testbed.RunCommand({"sh", "-c", "test -e /sys/class/usbmisc/lp0 && exit 3"}), 3);
    // 127 is also what a shell returns for a command it cannot find.
    EXPECT_EQ(testbed.RunCommand({"/nonexistent/program"}), 127);
}

// Open faults reach the program also when it runs as root: its child process
// then has no capability to override them.
TEST(EmulatorTest, BusyAndDeniedOpensReachTheProgram) {
    for (const emulator::FaultKind kind :
         {emulator::FaultKind::kBusy, emulator::FaultKind::kDenied}) {
        SCOPED_TRACE(static_cast<int>(kind));
        emulator::Testbed testbed;
        // The first printer has no fault, which shows that the same redirection succeeds on a
        // willing node.
        ASSERT_EQ(testbed.AddPrinter({}), 0);
        emulator::PrinterSpec refusing;
        refusing.faults.push_back({kind, false, 0, std::nullopt, EIO});
        std::string error;
        ASSERT_EQ(testbed.AddPrinter(refusing, &error), 1) << error;
        // The shell opens the node for reading and writing. If that fails, exec ends the shell
        // with a status other than 0.
        EXPECT_EQ(testbed.RunCommand({"sh", "-c", "exec 3<>/dev/usb/lp0"}), 0);
        EXPECT_NE(testbed.RunCommand({"sh", "-c", "exec 3<>/dev/usb/lp1"}), 0);
    }
}

// A layout usblp does not bind to has no lp node to offer.
TEST(EmulatorTest, LpRouteNeedsALayoutUsblpTakes) {
    emulator::Testbed testbed;
    emulator::PrinterSpec spec;
    std::string error;
    ASSERT_TRUE(emulator::ParseUsbLayout("ipp-only", spec.usbLayout, error));
    EXPECT_EQ(testbed.AddPrinter(spec, &error), -1);
    EXPECT_NE(error.find("route=libusb"), std::string::npos) << error;
    spec.route = emulator::Route::kLibusb;
    // Index 0 again: the refused attempt above took no place in the testbed.
    EXPECT_EQ(testbed.AddPrinter(spec, &error), 0) << error;
}

TEST(EmulatorTest, ManyPrintersAreServed) {
    emulator::Testbed testbed;
    emulator::PrinterSpec spec;
    ASSERT_EQ(testbed.AddPrinters(spec, 300), 0);
    // The first, a middle and the last printer stand for the 300, which keeps the test short.
    for (std::size_t index : {std::size_t{0}, std::size_t{150}, std::size_t{299}}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Exchange(testbed.DeviceNode(index), emulatortest::StatusCommand(), 15).size(),
                  15u);
    }
    // The serial number ends in the printer's index, so the printers can be told apart.
    EXPECT_EQ(*testbed.Records()[299].serial, "SN000100299");
}

}  // namespace
