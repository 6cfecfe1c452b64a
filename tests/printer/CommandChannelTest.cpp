// SPDX-License-Identifier: MIT
// The printer command channel on a fake printer: exact command bytes, the
// data in chunks with progress, reply interpretation, and every way a
// command can fail.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "config/Codes.h"
#include "platform/Sha256.h"
#include "printer/CUSBaccess.h"
#include "tests/printer/FakeDevices.h"
#include "tests/printer/FirmwareFiles.h"

namespace {

using fake::Bytes;

// Runs CUSBaccess against a fake device table and device file, so that a test can read back what
// reached the printer's node. The fixture lists one printer and finds it; a test then loads an
// image if the command needs one, sets the node's replies, faults or busy points, runs commands
// and compares results, writes and progress. The failure tests run the same checks over a shared
// list of commands and also look at whether the node was opened, written to or left open.
constexpr const char* kNode = "/dev/usb/lp0";

// The table and the device are declared before access, which is built from them and goes on using
// them: tests change table entries and node settings after the search and expect the next command
// to notice.
class CommandChannel : public ::testing::Test {
protected:
    void SetUp() override {
        table.Add("USB#VID_1A2B&PID_3C4D#A1#lp0", kNode);
        // A fatal failure here keeps the test body from running, so no test meets the null node
        // pointer.
        ASSERT_EQ(access.FindPrinters("VID_1A2B&PID_3C4D", "usblp"), status::kSuccess);
        node = &device.AddNode(kNode);
    }

    // Loads a valid image with L data bytes.
    void LoadImage(std::uint32_t length) {
        fake::FirmwareFields fields;
        fields.dataLength = length;
        // Kept in memory as well as in the file, so Header() and Data() describe the image loaded
        // last.
        image = fake::BuildFirmware(fields);
        ASSERT_EQ(access.LoadFirmware(folder.Write("fw.rfm", image)), status::kSuccess);
    }
    Bytes Header() const { return Bytes(image.begin(), image.begin() + 128); }
    // Counts from the end of the 128-byte header, so Data(0, 258) is bytes 128 to 385 of the file.
    // The range must lie within the loaded image, as nothing here checks it.
    Bytes Data(std::size_t from, std::size_t size) const {
        return Bytes(image.begin() + 128 + from, image.begin() + 128 + from + size);
    }

    fake::DeviceTable table;
    fake::DeviceFile device;
    CUSBaccess access{table, device};
    fake::Node* node = nullptr;
    fake::ScratchFolder folder;
    Bytes image;
};

using Command = std::function<std::int32_t(CUSBaccess&)>;

struct NamedCommand {
    const char* name;
    Command run;
};

// The order matters, because tests pick commands by index: 0 status, 1 identity, 2 header, 3 data.
// Entries from 2 on need a loaded image, and the test without an image starts its loop there, so a
// new command that needs none belongs before them.
const NamedCommand kCommands[] = {
    {"status", [](CUSBaccess& a) { return a.ReadStatus(); }},
    {"identity", [](CUSBaccess& a) { return a.ReadIdentity(); }},
    {"header", [](CUSBaccess& a) { return a.SendFirmwareHeader(); }},
    {"data", [](CUSBaccess& a) { return a.SendFirmwareData(); }},
    {"data with progress",
     [](CUSBaccess& a) {
         fake::ProgressRecorder progress;
         return a.SendFirmwareDataWithProgress(progress);
     }},
};

TEST_F(CommandChannel, CommandsWriteTheirExactBytes) {
    LoadImage(258);
    node->statusReply = fake::StatusReply(0x00);
    node->identityReply = fake::IdentityReply("123");
    // The length 258 is 0x0102, sent high byte first as 0x01, 0x02 before the closing zero. Its
    // two low bytes differ, so a swapped order would show.
    const Bytes dataCommand{0x1B, 0xF9, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00};
    const struct {
        const char* name;
        Command run;
        std::vector<Bytes> writes;
    } cases[] = {
        {"status", kCommands[0].run, {{0x1B, 0xE0, 0x00, 0x00, 0x00, 0x0F, 0x00}}},
        {"identity", kCommands[1].run, {{0x1B, 0x12, 0x00, 0x00, 0x00, 0x24, 0x00}}},
        {"header", kCommands[2].run, {{0x1B, 0xF8, 0x00, 0x00, 0x00, 0x80, 0x00}, Header()}},
        {"data, L = 258", kCommands[3].run, {dataCommand, Data(0, 258)}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row compares the whole list of writes, so those of the row before must go.
        node->writes.clear();
        EXPECT_EQ(row.run(access), status::kSuccess);
        EXPECT_EQ(node->writes, row.writes);
        EXPECT_FALSE(device.IsOpen());
    }
    EXPECT_FALSE(device.openedTwice);
}

TEST_F(CommandChannel, DataGoesInChunksWithProgress) {
    // Chunks hold at most 4096 bytes and positions are running totals: 3 * 4096 + 5 = 12293 bytes
    // go as three full chunks and one of 5, reported as 4096, 8192, 12288 and 12293. An empty
    // image sends the data command and no chunk.
    const struct {
        std::uint32_t length;
        std::vector<std::size_t> chunks;
        std::vector<std::uint32_t> positions;
    } cases[] = {
        {0, {}, {}},
        {4096, {4096}, {4096}},
        {4097, {4096, 1}, {4096, 4097}},
        {3 * 4096 + 5, {4096, 4096, 4096, 5}, {4096, 8192, 12288, 12293}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.length);
        LoadImage(row.length);
        for (bool withProgress : {false, true}) {
            SCOPED_TRACE(withProgress ? "with progress" : "without progress");
            node->writes.clear();
            fake::ProgressRecorder progress;
            std::int32_t result = withProgress ? access.SendFirmwareDataWithProgress(progress)
                                               : access.SendFirmwareData();
            EXPECT_EQ(result, status::kSuccess);
            // The extra write is the data command. This must stop the test on a mismatch, since
            // the lines below index into the list.
            ASSERT_EQ(node->writes.size(), 1 + row.chunks.size());
            EXPECT_EQ(node->writes[0].size(), 11u);
            std::size_t offset = 0;
            for (std::size_t i = 0; i < row.chunks.size(); ++i) {
                EXPECT_EQ(node->writes[1 + i], Data(offset, row.chunks[i]));
                offset += row.chunks[i];
            }
            if (withProgress) {
                // The range is announced exactly once, even for an empty image that reports no
                // position.
                EXPECT_EQ(progress.ranges, std::vector<std::uint32_t>{row.length});
                EXPECT_EQ(progress.positions, row.positions);
            }
        }
    }
}

// The chunks a busy printer's waits took into the image's SHA-256 and the
// rest, hashed when the record asks, give the whole file's digest: whichever
// chunks the waits took, after a failed transfer, for a wait that finds the
// hash far behind (it takes in a bounded part), and for two printers that
// share one image and take their chunks in turn.
TEST_F(CommandChannel, ImageDigestIsTheFilesWhateverTheWaitsTookIn) {
    // Five full chunks and one of 7 bytes, so the writes after the data command are numbered 1 to
    // 6.
    const std::uint32_t length = 5 * 4096 + 7;
    {
        SCOPED_TRACE("busy only at the last chunks of a long image");
        // Makes 41 chunks, the last of a single byte. Only the waits after writes 40 and 41 can
        // hash, when nearly the whole image has already gone by.
        const std::uint32_t longLength = 40 * 4096 + 1;
        LoadImage(longLength);
        platform::Sha256 expected;
        // The expected digest covers the header too, although SendFirmwareData sends only what
        // follows it.
        expected.Update(image);
        node->writes.clear();
        node->busyAfterWrites = {40, 41};
        ASSERT_EQ(access.SendFirmwareData(), status::kSuccess);
        EXPECT_EQ(access.FirmwareSha256(), expected.HexDigest());
    }
    const struct {
        const char* description;
        std::set<std::size_t> busy;  // writes after the data command's, from 1
        std::map<std::size_t, fake::Node::WriteFault> faults;
    } cases[] = {
        {"the printer never busy", {}, {}},
        {"busy after every chunk", {1, 2, 3, 4, 5, 6}, {}},
        {"busy after some, out of step with the slices", {2, 3, 6}, {}},
        {"busy after the first chunks, then a failed write", {1, 2}, {{3, {100, EIO}}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.description);
        LoadImage(length);
        platform::Sha256 expected;
        expected.Update(image);
        // Busy points and faults are numbered by the node's list of writes, so clearing it makes
        // the next data command write 0 again.
        node->writes.clear();
        node->busyAfterWrites = row.busy;
        node->writeFaults = row.faults;
        const std::int32_t result = access.SendFirmwareData();
        EXPECT_EQ(result == status::kSuccess, row.faults.empty());
        // Must hold for the failed transfer as well: the digest is that of the loaded file, not of
        // the bytes the printer took.
        EXPECT_EQ(access.FirmwareSha256(), expected.HexDigest());
        EXPECT_EQ(access.FirmwareSha256(), expected.HexDigest());  // asked again: the same
    }

    const auto share = std::make_shared<FirmwareImageShare>();
    // The second printer has its own device file and node under the same path, so the two have
    // only the table and the image share in common.
    fake::DeviceFile otherDevice;
    CUSBaccess other{table, otherDevice};
    fake::Node& otherNode = otherDevice.AddNode(kNode);
    // Both objects get the share before they load, and the second then loads the very file
    // LoadImage has just written.
    access.ShareFirmwareImages(share);
    other.ShareFirmwareImages(share);
    LoadImage(length);
    ASSERT_EQ(other.LoadFirmware(folder.PathOf("fw.rfm")), status::kSuccess);
    ASSERT_EQ(other.FindPrinters("VID_1A2B&PID_3C4D", "usblp"), status::kSuccess);
    node->busyAfterWrites = {1, 2, 3};
    otherNode.busyAfterWrites = {1, 2, 3, 4, 5, 6};
    platform::Sha256 expected;
    expected.Update(image);
    ASSERT_EQ(access.SendFirmwareData(), status::kSuccess);
    ASSERT_EQ(other.SendFirmwareData(), status::kSuccess);
    EXPECT_EQ(other.FirmwareSha256(), expected.HexDigest());
    EXPECT_EQ(access.FirmwareSha256(), expected.HexDigest());
}

TEST_F(CommandChannel, NotReadyIsBit7OfStatusByte5) {
    // 0x7F sets every bit but the top one and still counts as ready, so the other bits must not
    // influence the answer.
    const struct {
        std::uint8_t byte5;
        bool notReady;
    } cases[] = {{0x80, true}, {0xFF, true}, {0x7F, false}, {0x00, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.byte5));
        node->replies.push_back({fake::StatusReply(row.byte5)});
        ASSERT_EQ(access.ReadStatus(), status::kSuccess);
        EXPECT_EQ(access.IsNotReady(), row.notReady);
    }
}

TEST_F(CommandChannel, VersionWordFromIdentityDigits) {
    // The first digit fills the high byte and the other two take four bits each of the low byte:
    // "123" gives 0x01 and 0x23. The "/00" row shows that the high byte is not cut to four bits.
    const struct {
        const char* digits;
        std::uint16_t version;
    } cases[] = {
        {"099", 0x0099},
        {"123", 0x0123},
        {"999", 0x0999},
        {"/00", 0xFF00},  // 8-bit arithmetic: '/' - '0' wraps to 0xFF
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.digits);
        node->replies.push_back({fake::IdentityReply(row.digits)});
        ASSERT_EQ(access.ReadIdentity(), status::kSuccess);
        EXPECT_EQ(access.GetPrinterVersion(), row.version);
    }
}

TEST_F(CommandChannel, FailedReadsKeepTheVersion) {
    node->replies.push_back({fake::IdentityReply("123")});
    ASSERT_EQ(access.ReadIdentity(), status::kSuccess);
    // Differs from the version already read, so a failed read that stored anything would turn
    // 0x0123 into 0x0456. The read error row delivers the full reply along with its code, and the
    // code must win.
    const Bytes identity456 = fake::IdentityReply("456");
    const struct {
        const char* description;
        fake::Node::Reply reply;
        std::int32_t expected;
    } cases[] = {
        {"35 of 36 bytes", {Bytes(identity456.begin(), identity456.end() - 1)}, status::kReadFault},
        {"no reply", {}, status::kReadFault},
        {"read error", {identity456, EIO}, EIO},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.description);
        node->replies.push_back(row.reply);
        EXPECT_EQ(access.ReadIdentity(), row.expected);
        EXPECT_EQ(access.GetPrinterVersion(), 0x0123);
        EXPECT_FALSE(device.IsOpen());
    }
}

TEST_F(CommandChannel, ShortStatusReplyIsReadFault) {
    // One byte less than the 15 a status reply has.
    node->replies.push_back({Bytes(14, 0x00)});
    EXPECT_EQ(access.ReadStatus(), status::kReadFault);
    EXPECT_FALSE(device.IsOpen());
}

TEST_F(CommandChannel, RemovedPrinterGivesOpenErrorForEveryCommand) {
    LoadImage(16);
    const struct {
        const char* description;
        std::function<void()> remove;
        std::int32_t expected;
    } removals[] = {
        {"unplugged", [this] { node->present = false; }, ENODEV},
        {"node gone", [this] { table.Entries()[0].target = "/dev/usb/lp9"; }, ENOENT},
        {"no permission", [this] { node->openError = EACCES; }, EACCES},
    };
    for (const auto& removal : removals) {
        SCOPED_TRACE(removal.description);
        // Each removal changes one of these three settings, so all are restored first; otherwise a
        // row could fail for the reason of the row before.
        node->present = true;
        node->openError = 0;
        table.Entries()[0].target = kNode;
        removal.remove();
        for (const NamedCommand& command : kCommands) {
            SCOPED_TRACE(command.name);
            EXPECT_EQ(command.run(access), removal.expected);
            EXPECT_TRUE(node->writes.empty());
        }
    }
}

// Device numbers are reused: a printer that left after the search, or another
// one that got its node, must not receive anything meant for the printer found.
TEST_F(CommandChannel, NodeThatChangedHandsGetsNothing) {
    LoadImage(16);
    const struct {
        const char* description;
        // With 0 the check before the open already fails. With 1 that check passes and a second
        // one, made once the node is open, must catch the swap before any byte is written or read.
        int confirmations;  // checks that still find the printer of the search
    } swaps[] = {
        {"before the command", 0},
        {"between the check and the open", 1},
    };
    for (const auto& swap : swaps) {
        SCOPED_TRACE(swap.description);
        for (const NamedCommand& command : kCommands) {
            SCOPED_TRACE(command.name);
            // Set again for every command, because the checks of the previous one use it up.
            table.Entries()[0].confirmationsLeft = swap.confirmations;
            EXPECT_EQ(command.run(access), ENODEV);
            EXPECT_TRUE(node->writes.empty());
            EXPECT_EQ(node->reads, 0u);
            EXPECT_FALSE(device.IsOpen());
        }
    }
}

// A reply longer than its read leaves bytes behind; the next command must not
// take them as its own reply. Here the rest of a status reply holds the
// identity of version 0.99, while the printer's own identity says 2.00.
TEST_F(CommandChannel, EveryCommandStartsFromAnEmptyInput) {
    Bytes statusWithSurplus = fake::StatusReply(0x00);
    const Bytes staleIdentity = fake::IdentityReply("099");
    // The surplus is a complete, well-formed identity. If it were left in the input, ReadIdentity
    // would succeed and report 0x0099, so only the version can reveal the mistake.
    statusWithSurplus.insert(statusWithSurplus.end(), staleIdentity.begin(), staleIdentity.end());
    node->replies.push_back({statusWithSurplus});
    node->replies.push_back({fake::IdentityReply("200")});

    ASSERT_EQ(access.ReadStatus(), status::kSuccess);
    EXPECT_FALSE(access.IsNotReady());
    ASSERT_EQ(access.ReadIdentity(), status::kSuccess);
    EXPECT_EQ(access.GetPrinterVersion(), 0x0200);
    // One discard for each command, including the first, which has nothing to clear.
    EXPECT_EQ(node->discards, 2u);
}

TEST_F(CommandChannel, WriteFaultsEndTheCommand) {
    // Gives two chunks, of 4096 bytes and 1 byte, so that a fault can hit the second.
    LoadImage(4097);
    // Write index on the node: 0 is the command, 1 and 2 the chunks.
    const struct {
        const char* description;
        std::size_t command;  // index into kCommands
        std::size_t faultyWrite;
        // Holds the bytes taken, then the error code. A code is returned as it is: {0, EIO} gives
        // EIO. With code 0 the short count itself is the failure: {6, 0} on a 7-byte command gives
        // kWriteFault.
        fake::Node::WriteFault fault;
        std::int32_t expected;
        // Includes the faulty write, so it is always faultyWrite + 1: nothing may follow a
        // failure.
        std::size_t writesSeen;
    } cases[] = {
        {"status command short", 0, 0, {6, 0}, status::kWriteFault, 1},
        {"identity command fails", 1, 0, {0, EIO}, EIO, 1},
        {"header short", 2, 1, {127, 0}, status::kWriteFault, 2},
        {"header fails", 2, 1, {0, ENODEV}, ENODEV, 2},
        {"data command short", 3, 0, {10, 0}, status::kWriteFault, 1},
        {"first chunk short", 3, 1, {4095, 0}, status::kWriteFault, 2},
        {"second chunk fails", 3, 2, {0, EPIPE}, EPIPE, 3},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.description);
        fake::Node& faulty = device.AddNode("/dev/usb/lp1");
        // Every row uses the same path, so the node is reset to drop the writes and faults of the
        // row before.
        faulty = fake::Node{};
        faulty.writeFaults[row.faultyWrite] = row.fault;
        table.Entries()[0].target = "/dev/usb/lp1";

        EXPECT_EQ(kCommands[row.command].run(access), row.expected);
        EXPECT_EQ(faulty.writes.size(), row.writesSeen);
        // A status or identity command that was not fully written must not go on to wait for a
        // reply.
        EXPECT_EQ(faulty.reads, 0u);
        EXPECT_FALSE(device.IsOpen());
    }
}

TEST_F(CommandChannel, ProgressStopsAtFailedChunk) {
    LoadImage(3 * 4096);
    // Write 2 is the second chunk, of which 100 bytes are taken. Progress stays at 4096, since a
    // partly written chunk is not reported.
    node->writeFaults[2] = {100, 0};
    fake::ProgressRecorder progress;
    EXPECT_EQ(access.SendFirmwareDataWithProgress(progress), status::kWriteFault);
    EXPECT_EQ(progress.ranges, std::vector<std::uint32_t>{3 * 4096});
    EXPECT_EQ(progress.positions, std::vector<std::uint32_t>{4096});
}

TEST_F(CommandChannel, NoCommandWithoutCurrentPrinter) {
    // With an image loaded, the lack of a current printer is the only reason left for the firmware
    // commands to be refused.
    LoadImage(16);
    access.NextPrinter();  // past the only printer
    for (const NamedCommand& command : kCommands) {
        SCOPED_TRACE(command.name);
        EXPECT_EQ(command.run(access), status::kInvalidParameter);
    }
    EXPECT_EQ(node->opens, 0u);
}

TEST_F(CommandChannel, NoFirmwareCommandWithoutImage) {
    // The states run in this order on one object, so the never loaded one must come first. The
    // second shows that a failed load also drops the image loaded before it.
    const std::vector<std::function<void()>> states = {
        [] {},  // never loaded
        [this] {
            LoadImage(16);
            ASSERT_NE(access.LoadFirmware(folder.PathOf("missing.rfm")), status::kSuccess);
        },
    };
    for (std::size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        states[i]();
        for (std::size_t c = 2; c < std::size(kCommands); ++c) {
            SCOPED_TRACE(kCommands[c].name);
            EXPECT_EQ(kCommands[c].run(access), status::kInvalidParameter);
        }
        // The missing image must be noticed before the node is opened, not after.
        EXPECT_EQ(node->opens, 0u);
    }
}

}  // namespace
