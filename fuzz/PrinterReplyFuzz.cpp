// SPDX-License-Identifier: MIT
// Fuzz target: status and identity replies of any length and content from a
// fake printer. The input is a list of replies, each a length byte, a flags
// byte (bit 0: the read fails after the bytes; bits 2-3: high bits of the
// length) and the bytes; the printer hands them out in order, one to each
// command, while the status and identity commands run in turn until every
// reply is out and each command has run once more with nothing to read. A
// failed identity read keeps the printer version as it was, and a failed
// command leaves the printer: its device closed, its lock given back.
//
// The lock is a fake of this process: the machine's takes a dozen system
// calls at each command after a failed one, which held the target to a few
// hundred executions a second, and has tests of its own.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/StatusCodes.h"
#include "printer/CUSBaccess.h"
#include "tests/printer/FakeDevices.h"

namespace {

constexpr char kNode[] = "/dev/usb/lp0";
constexpr std::uint8_t kFailsFlag = 0x01;
constexpr std::uint8_t kLengthHighBits = 0x0C;
constexpr int kLengthHighShift = 6;
constexpr std::size_t kMaxRounds = 16;

std::size_t QueueReplies(fuzz::ByteReader& reader, fake::Node& node) {
    std::size_t count = 0;
    while (!reader.AtEnd()) {
        const std::size_t low = reader.Byte();
        const std::uint8_t flags = reader.Byte();
        const std::size_t length =
            low | (static_cast<std::size_t>(flags & kLengthHighBits) << kLengthHighShift);
        const std::string bytes = reader.Bytes(length);
        node.replies.push_back(
            {fake::Bytes(bytes.begin(), bytes.end()), (flags & kFailsFlag) != 0 ? EIO : 0});
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fake::DeviceTable table;
    fake::DeviceFile device;
    table.Add("USB#VID_1A2B&PID_3C4D#FUZZ#lp0", kNode);
    fake::Node& node = device.AddNode(kNode);
    fuzz::ByteReader reader(data, size);
    // Two commands a round: enough rounds for every reply, then one more.
    const std::size_t rounds = std::min((QueueReplies(reader, node) + 1) / 2 + 1, kMaxRounds);

    fake::PrinterLock lock;
    CUSBaccess access(table, device, &lock);
    if (access.FindPrinters("VID_1A2B&PID_3C4D", "usblp") != status::kSuccess) std::abort();
    for (std::size_t round = 0; round < rounds; ++round) {
        static_cast<void>(access.ReadStatus());
        static_cast<void>(access.IsNotReady());
        const std::uint16_t before = access.GetPrinterVersion();
        if (access.ReadIdentity() != status::kSuccess &&
            (access.GetPrinterVersion() != before || lock.held.has_value())) {
            std::abort();
        }
        if (device.IsOpen()) std::abort();
    }
    return 0;
}
