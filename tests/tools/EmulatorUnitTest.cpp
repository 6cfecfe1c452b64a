// SPDX-License-Identifier: MIT
// The command framing, the replies and the command line of usbrefirm-emulate,
// without any device.

#include <gtest/gtest.h>

#include "tools/CommandStream.h"
#include "tools/EmulatorOptions.h"

namespace {

using emulator::CommandStream;
using emulator::StreamEvent;

// Feeds bytes, option strings and argument lists straight to the emulator's parsers and compares
// what they report. The stream tests push commands through FeedAll byte by byte; the CommandStream
// keeps its position between calls, so a test can stop before the last byte, ask what comes next
// and go on. The option and layout tests get back a bool, a filled structure and an error text.
std::vector<StreamEvent::Type> FeedAll(CommandStream& stream,
                                       const std::vector<std::uint8_t>& bytes) {
    std::vector<StreamEvent::Type> events;
    for (std::uint8_t byte : bytes) events.push_back(stream.Feed(byte).type);
    return events;
}

TEST(CommandStreamTest, DataCommandTakesItsBigEndianLength) {
    CommandStream stream;
    // The length sits in bytes 6 to 9, high byte first: 0, 0, 1, 2 gives 0x0102, or 258. The
    // eleventh byte ends the command and the payload starts after it.
    auto events = FeedAll(stream, {0x1B, 0xF9, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0});
    EXPECT_EQ(events.back(), StreamEvent::Type::kCommandComplete);
    EXPECT_EQ(stream.Kind(), emulator::CommandKind::kData);
    EXPECT_EQ(stream.PayloadLength(), 258u);
    EXPECT_TRUE(stream.NextIsDataOffset(0));
    // More is asked for than is left: 300 is cut to the 258 declared bytes, and taking them ends
    // the payload.
    EXPECT_EQ(stream.TakePayload(300), 258u);
    EXPECT_FALSE(stream.InPayload());
}

TEST(CommandStreamTest, CountsCommandsAndStrayBytes) {
    CommandStream stream;
    // The leading 0x00 belongs to no command. The other six bytes are a seven-byte command without
    // its last, so the questions below are asked one byte before completion.
    auto events = FeedAll(stream, {0x00, 0x1B, 0xE0, 0, 0, 0, 0x0F});
    EXPECT_EQ(events[0], StreamEvent::Type::kStray);
    EXPECT_TRUE(stream.NextCompletesCommand(0));
    EXPECT_FALSE(stream.NextCompletesCommand(1));
    EXPECT_EQ(stream.Feed(0).type, StreamEvent::Type::kCommandComplete);
    FeedAll(stream, {0x1B, 0xF8, 0, 0, 0, 0x80, 0});
    // The index counts from 0 and the stray byte took no number, so the second command is 1.
    EXPECT_EQ(stream.CommandIndex(), 1u);
    EXPECT_EQ(stream.PayloadLength(), 128u);
}

// The minor's two decimal digits become the hex digits of the low byte: 1 and 23 give 0x0123,
// where plain binary would give 0x0117.
TEST(RepliesTest, VersionFromHeaderShowsTheMinorAsTwoDigits) {
    struct Case {
        std::uint8_t major, minor;
        std::uint16_t version;
    } cases[] = {{1, 23, 0x0123}, {2, 5, 0x0205}, {0, 99, 0x0099}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::vector<std::uint8_t> header(128, 0);
        header[10] = c.major;
        header[11] = c.minor;
        EXPECT_EQ(emulator::VersionFromHeader(header), c.version);
    }
}

TEST(OptionsTest, PrinterSettings) {
    emulator::PrinterSpec spec;
    std::size_t count = 0;
    std::string error;
    ASSERT_TRUE(emulator::ParsePrinter(
        "vid=1a2b,pid=0x3c4d,serial=A#1,model=PX 1,version=0x0110,notready,restart=0.5,count=3,"
        "route=libusb,driver=vendor_printer,layout=ipp-alternate",
        spec, count, error))
        << error;
    EXPECT_EQ(spec.vendorId, 0x1a2b);
    EXPECT_EQ(spec.productId, 0x3c4d);
    EXPECT_EQ(*spec.serial, "A#1");
    EXPECT_EQ(spec.model, "PX 1");
    EXPECT_EQ(spec.version, 0x0110);
    EXPECT_TRUE(spec.notReady);
    // restart is given in seconds and may have a fraction: 0.5 becomes 500 ms.
    EXPECT_EQ(*spec.restartAfter, std::chrono::milliseconds(500));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(spec.route, emulator::Route::kLibusb);
    EXPECT_EQ(spec.kernelDriver, "vendor_printer");
    // A plus sign joins alternate settings of one interface, which is why both show the same
    // endpoints 01 and 81.
    EXPECT_EQ(emulator::LayoutText(spec.usbLayout), "07/01/02@01.81+07/01/04@01.81");
}

// Named layouts and the compact form; endpoints given or assigned per
// interface (no IN endpoint for a unidirectional setting).
TEST(LayoutTest, NamesAndCompactFormsGiveTheirSettings) {
    // A colon starts the next interface, a plus sign the next alternate setting. Without an @ the
    // endpoints follow from the interface's place: the first gets 01 and 81, the second 02 and 82,
    // and protocol 1 only the OUT one. A bare @ gives no endpoints, unlike leaving it out.
    const struct {
        const char* text;
        const char* compact;
    } cases[] = {
        {"multifunction", "ff/ff/ff@01.81.83i+07/01/04@01.81:07/01/02@02.82"},
        {"ipp-only", "07/01/04@01.81:07/01/04@02.82"},
        {"7/1/1+7/1/2:ff/0/0", "07/01/01@01+07/01/02@01.81:ff/00/00@02.82"},
        {"7/1/2@03.84.85i", "07/01/02@03.84.85i"},
        {"7/1/2@", "07/01/02@"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        emulator::UsbLayout layout;
        std::string error;
        ASSERT_TRUE(emulator::ParseUsbLayout(c.text, layout, error)) << error;
        EXPECT_EQ(emulator::LayoutText(layout), c.compact);
    }
    // Among these are a missing and a surplus field, a class that is not hex, the endpoint address
    // 00 that USB keeps for control transfers, five endpoints in one setting and nine interfaces.
    for (const char* bad : {"", "7/1", "7/1/2/0", "zz/1/2", "7/1/2@00", "7/1/2@01.82.83.84.85",
                            "7/1/2@f1", "7/1/2:7/1/2:7/1/2:7/1/2:7/1/2:7/1/2:7/1/2:7/1/2:7/1/2"}) {
        SCOPED_TRACE(bad);
        emulator::UsbLayout layout;
        std::string error;
        EXPECT_FALSE(emulator::ParseUsbLayout(bad, layout, error));
        EXPECT_FALSE(error.empty());
    }
}

// The printer obeys on the first bidirectional setting with both bulk
// endpoints; usblp binds the first interface with protocol 1, 2 or 3.
TEST(LayoutTest, CommandChannelAndUsblpInterface) {
    // In the fourth row the first interface has no IN endpoint, so the channel moves to interface
    // 1 while usblp still binds interface 0. In the last, protocol 3 draws usblp but gives no
    // channel, and neither does protocol 1.
    const struct {
        const char* layout;
        int channelInterface;  // -1: none
        int channelSetting;
        int usblpInterface;
    } cases[] = {
        {"multifunction", 1, 0, 1},        {"alternates", 0, 1, 0},   {"ipp-only", -1, 0, -1},
        {"7/1/2@01:7/1/2@02.82", 1, 0, 0}, {"7/1/3:7/1/1", -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        emulator::UsbLayout layout;
        std::string error;
        ASSERT_TRUE(emulator::ParseUsbLayout(c.layout, layout, error)) << error;
        const auto channel = emulator::FindCommandChannel(layout);
        EXPECT_EQ(channel.has_value(), c.channelInterface >= 0);
        // Rows with -1 have no setting to compare; their 0 is only a filler.
        if (channel) {
            EXPECT_EQ(channel->interfaceNumber, c.channelInterface);
            EXPECT_EQ(channel->altSetting, c.channelSetting);
        }
        EXPECT_EQ(emulator::UsblpInterface(layout), c.usblpInterface);
    }
}

TEST(OptionsTest, FaultSettings) {
    emulator::FaultSpec fault;
    // Starts at a number the text does not use, so the 1 checked below must come from the parser.
    std::size_t printer = 9;
    std::string error;
    ASSERT_TRUE(emulator::ParseFault("printer=1,kind=writeerror,at=data:65536,errno=ENODEV",
                                     printer, fault, error))
        << error;
    EXPECT_EQ(printer, 1u);
    EXPECT_EQ(fault.kind, emulator::FaultKind::kWriteError);
    EXPECT_TRUE(fault.atData);
    EXPECT_EQ(fault.position, 65536u);
    EXPECT_EQ(fault.errorNumber, ENODEV);

    ASSERT_TRUE(
        emulator::ParseFault("kind=longreply,at=command:0,stale=0099", printer, fault, error))
        << error;
    EXPECT_EQ(fault.kind, emulator::FaultKind::kLongReply);
    EXPECT_EQ(fault.staleVersion, 0x0099);
    ASSERT_TRUE(emulator::ParseFault("kind=swap,at=command:1,serial=OTHER", printer, fault, error))
        << error;
    EXPECT_EQ(fault.kind, emulator::FaultKind::kSwap);
    EXPECT_EQ(fault.swapSerial, "OTHER");
}

TEST(OptionsTest, BadArgumentsSayWhatIsExpected) {
    struct Case {
        // The closing "--" and "true" supply a valid command, so that only the option before them
        // is wrong. The rows for a missing command and a missing value leave them out.
        std::vector<std::string> arguments;
        // Only a part of the error text is compared. The row with printer=2 expects "only 1
        // --printer" although none is given, so one printer is assumed by default.
        const char* message;
    } cases[] = {
        {{"--printer", "vid=xyz", "--", "true"}, "four hexadecimal digits"},
        {{"--printer", "colour=red", "--", "true"}, "unknown printer setting"},
        {{"--printer", "route=parallel", "--", "true"}, "expected usblp, libusb or both"},
        {{"--printer", "layout=7/1", "--", "true"}, "or a name: bidirectional"},
        {{"--fault", "kind=melt", "--", "true"}, "expected noreply"},
        {{"--fault", "kind=unplug,at=page:3", "--", "true"}, "at=command:N"},
        {{"--fault", "kind=busy,at=data:3", "--", "true"}, "give at=command:N"},
        {{"--fault", "printer=2,kind=unplug", "--", "true"}, "only 1 --printer"},
        {{"--slow", "printer=0", "--", "true"}, "needs bps"},
        {{"--printer", "serial=A"}, "no command to run"},
        {{"--record"}, "needs a value"},
        {{"--verbose", "--", "true"}, "unknown option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        emulator::EmulateOptions options;
        std::string error;
        EXPECT_FALSE(emulator::ParseArguments(c.arguments, options, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(OptionsTest, FaultsAndSlowLinksGoToTheirPrinters) {
    emulator::EmulateOptions options;
    std::string error;
    // Printers are numbered from 0 in the order of their options, so the fault goes to serial B
    // and the speed to serial A. After "--" nothing is read as an option, so --flag stays with the
    // command.
    ASSERT_TRUE(emulator::ParseArguments(
        {"--printer", "serial=A", "--printer", "serial=B", "--fault", "printer=1,kind=noreply",
         "--slow", "printer=0,bps=1000", "--record", "out.json", "--", "prog", "--flag"},
        options, error))
        << error;
    ASSERT_EQ(options.printers.size(), 2u);
    EXPECT_EQ(options.printers[0].bytesPerSecond, 1000u);
    EXPECT_EQ(options.printers[1].faults.size(), 1u);
    EXPECT_EQ(options.recordFile, "out.json");
    EXPECT_EQ(options.command, (std::vector<std::string>{"prog", "--flag"}));
}

}  // namespace
