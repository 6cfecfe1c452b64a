// SPDX-License-Identifier: MIT
// The printer's side of the command stream, whatever link carries it.

#include "tools/PrinterLogic.h"

#include <algorithm>

namespace emulator {
namespace {

// The time a record gives: microseconds since the Unix epoch, so that it can
// be set against times taken outside the emulator.
std::int64_t RecordTime() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Two digits per byte, high nibble first, with leading zeros kept: the bytes 0x05 0xA0 give
// "05a0", and an empty vector gives "".
std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

// The names array is indexed by the numeric value of FaultKind, so its entries must stay in the
// order of that enum; a new kind needs an entry at the matching place. A kBusy fault at command 2
// gives "busy@command:2".
std::string FaultName(const FaultSpec& fault) {
    static const char* names[] = {"noreply", "shortreply", "unplug",    "shortwrite", "writeerror",
                                  "busy",    "denied",     "longreply", "swap"};
    return std::string(names[static_cast<int>(fault.kind)]) + "@" +
           (fault.atData ? "data:" : "command:") + std::to_string(fault.position);
}

bool IsWriteFault(FaultKind kind) {
    return kind == FaultKind::kShortWrite || kind == FaultKind::kWriteError;
}

bool IsOpenFault(FaultKind kind) { return kind == FaultKind::kBusy || kind == FaultKind::kDenied; }

// One checksum object lives as long as the printer and is reset for each run and each data
// command. The class owns it through a raw pointer, which is why copying is deleted.
PrinterLogic::PrinterLogic() : m_sha(g_checksum_new(G_CHECKSUM_SHA256)) {}

PrinterLogic::~PrinterLogic() { g_checksum_free(m_sha); }

// The spec is copied because a run changes it: a swap replaces the serial and a restart replaces
// the version. The caller's description stays as it was and can start another run. The link is
// left alone; it is set through SetLink and must be there before bytes are fed.
void PrinterLogic::Begin(const PrinterSpec& printerSpec, std::size_t index) {
    spec = printerSpec;
    // fired runs parallel to spec.faults, one flag per index, so both have to be replaced
    // together.
    fired.assign(spec.faults.size(), false);
    stream.Reset();
    g_checksum_reset(m_sha);
    record = PrinterRecord{};
    record.index = index;
    record.vendorId = spec.vendorId;
    record.productId = spec.productId;
    record.serial = spec.serial;
    record.version = spec.version;
}

// g_checksum_get_string finalizes the checksum it is called on, which could then take no more
// data. Reading the digest from a copy lets a snapshot be taken in the middle of a transfer.
PrinterRecord PrinterLogic::Snapshot() const {
    PrinterRecord copy = record;
    GChecksum* sha = g_checksum_copy(m_sha);
    // The string belongs to the checksum, so it is copied into the record before the checksum is
    // freed.
    copy.dataSha256 = g_checksum_get_string(sha);
    g_checksum_free(sha);
    return copy;
}

// When several unfired faults match, the first in spec order is returned. Firing it lets a later
// call find the next one, so the same fault listed twice can hit twice.
int PrinterLogic::FindFault(FaultKind kind, bool atData, std::uint64_t position) const {
    for (std::size_t i = 0; i < spec.faults.size(); ++i) {
        const FaultSpec& fault = spec.faults[i];
        if (!fired[i] && fault.kind == kind && fault.atData == atData &&
            fault.position == position) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void PrinterLogic::Fire(int fault) {
    fired[fault] = true;
    record.faultsFired.push_back(FaultName(spec.faults[fault]));
}

// Unlike FindFault with Fire, this handles all matching faults in one call, so a busy and a denied
// fault at the same position both reach the link, in spec order.
void PrinterLogic::FireOpenFaults(std::uint64_t position) {
    for (std::size_t i = 0; i < spec.faults.size(); ++i) {
        const FaultSpec& fault = spec.faults[i];
        if (!fired[i] && IsOpenFault(fault.kind) && fault.position == position) {
            m_link->RefuseOpens(fault);
            Fire(static_cast<int>(i));
        }
    }
}

// Nothing is fired or recorded here; the caller gets the fault's index and decides. The bytes run
// through a copy of the framing, so the real stream still stands before the write.
WriteFaultHit PrinterLogic::FindWriteFault(const std::uint8_t* data, std::size_t size) const {
    CommandStream ahead = stream;
    for (std::size_t at = 0; at < size; ++at) {
        for (std::size_t i = 0; i < spec.faults.size(); ++i) {
            const FaultSpec& fault = spec.faults[i];
            if (fired[i] || !IsWriteFault(fault.kind)) continue;
            // The question is put before the byte is fed, so the returned offset is that of the
            // byte that would hit the fault, and the bytes before it number exactly that many.
            bool here = fault.atData ? ahead.NextIsDataOffset(fault.position)
                                     : ahead.NextCompletesCommand(fault.position);
            if (here) return {static_cast<int>(i), at};
        }
        ahead.Feed(data[at]);
    }
    return {-1, size};
}

// Command bytes go through the framing one at a time, while payload bytes are taken in blocks. The
// return value counts the byte or block at which the printer stopped, and what follows it is left
// to the caller.
std::size_t PrinterLogic::Feed(const std::uint8_t* bytes, std::size_t size) {
    std::size_t used = 0;
    while (used < size) {
        if (stream.InPayload()) {
            std::uint64_t want = size - used;
            if (stream.Kind() == CommandKind::kData) {
                // Stop exactly at a data fault's offset.
                for (std::size_t i = 0; i < spec.faults.size(); ++i) {
                    const FaultSpec& fault = spec.faults[i];
                    std::uint64_t at = stream.PayloadReceived();
                    // With a fault at offset 65536, 65000 bytes received and 1000 on hand, want
                    // drops to 536. The comparison is strict because a fault at the current offset
                    // would make want 0 and the loop would not advance. Offset 0 is checked in
                    // OnCommand instead.
                    if (!fired[i] && fault.atData && fault.position > at) {
                        want = std::min(want, fault.position - at);
                    }
                }
            }
            // Fewer bytes than asked for may be taken, so the checksum, the counters and used all
            // go by taken, not by want.
            std::uint64_t taken = stream.TakePayload(want);
            if (stream.Kind() == CommandKind::kData) {
                g_checksum_update(m_sha, bytes + used, static_cast<gssize>(taken));
                record.dataReceived += taken;
            } else if (stream.Kind() == CommandKind::kHeader) {
                record.header.insert(record.header.end(), bytes + used, bytes + used + taken);
            }
            used += taken;
            // OnCommand pushed a 0 for this command; it is replaced once the last payload byte is
            // in.
            if (!stream.InPayload()) record.commandDoneAt.back() = RecordTime();
            if (stream.Kind() == CommandKind::kData) {
                // Faults come before completion: one at an offset equal to the declared length
                // still fires, and the transfer then causes no restart.
                if (CheckDataFaults()) return used;
                if (!stream.InPayload()) OnDataComplete();
            }
        } else {
            StreamEvent event = stream.Feed(bytes[used++]);
            if (event.type == StreamEvent::Type::kStray) ++record.strayBytes;
            if (event.type == StreamEvent::Type::kCommandComplete) OnCommand();
        }
        // A command fault may have stalled or unplugged the printer inside OnCommand, which
        // returns nothing, so the link is asked.
        if (m_link->Stopped()) break;
    }
    return used;
}

// Faults at the current data offset; true when the printer stalled or vanished.
bool PrinterLogic::CheckDataFaults() {
    std::uint64_t at = stream.PayloadReceived();
    int fault = FindFault(FaultKind::kUnplug, true, at);
    if (fault >= 0) {
        Fire(fault);
        m_link->Unplug();
        return true;
    }
    fault = FindFault(FaultKind::kNoReply, true, at);
    if (fault >= 0) {
        Fire(fault);
        m_link->Stall();
        return true;
    }
    return false;
}

// Runs once a command's own bytes are complete and before any of its payload. The command is
// recorded first, so it shows in the record even when a fault then swallows it. Unplug is tried
// before no reply, and either one ends the handling, so a swap at the same index is not reached.
void PrinterLogic::OnCommand() {
    CommandKind kind = stream.Kind();
    std::vector<std::uint8_t> command = stream.CommandBytes();
    std::uint64_t index = stream.CommandIndex();
    // This has to be tested before the push below, since an empty list is what marks the first
    // command.
    if (record.commands.empty()) record.firstContact = m_link->NextContact();
    record.commands.push_back(CommandName(kind));
    record.commandBytes.push_back(HexBytes(command));
    const std::int64_t now = RecordTime();
    record.commandAt.push_back(now);
    record.commandDoneAt.push_back(stream.InPayload() ? 0 : now);
    // Open faults are placed before a command index, so those for the next command take effect as
    // soon as this one has arrived: a busy fault at position 3 fires on command 2.
    FireOpenFaults(index + 1);
    int fault = FindFault(FaultKind::kUnplug, false, index);
    if (fault >= 0) {
        Fire(fault);
        m_link->Unplug();
        return;
    }
    fault = FindFault(FaultKind::kNoReply, false, index);
    if (fault >= 0) {
        Fire(fault);
        // A command with a reply just goes unanswered; one with a payload
        // stalls the link.
        if (kind != CommandKind::kStatus && kind != CommandKind::kIdentity) m_link->Stall();
        return;
    }
    // The new printer is in place before the reply goes out, so the program
    // meets it at its very next command.
    fault = FindFault(FaultKind::kSwap, false, index);
    if (fault >= 0) {
        Fire(fault);
        m_link->Swap(spec.faults[fault].swapSerial);
        if (spec.faults[fault].swapSerial) {
            spec.serial = spec.faults[fault].swapSerial;
            record.serial = spec.serial;
        }
    }
    // Byte 5 of the command caps the reply's length. A command too short to have that byte gets a
    // cap of 0, and thus an empty reply.
    std::size_t allocation = command.size() > 5 ? command[5] : 0;
    switch (kind) {
        case CommandKind::kStatus: {
            auto reply = MakeStatusReply(spec.notReady);
            reply.resize(std::min(reply.size(), allocation));
            Reply(std::move(reply));
            break;
        }
        case CommandKind::kIdentity: {
            auto reply = MakeIdentityReply(spec.vendorText, spec.model, spec.version);
            reply.resize(std::min(reply.size(), allocation));
            Reply(std::move(reply));
            break;
        }
        case CommandKind::kHeader:
            record.header.clear();
            break;
        case CommandKind::kData:
            record.dataDeclared = stream.PayloadLength();
            record.dataReceived = 0;
            g_checksum_reset(m_sha);
            // Covers faults at data offset 0, which must fire before any payload byte is taken. A
            // data command that declares no bytes is also completed here, because Feed will see no
            // payload for it.
            if (CheckDataFaults()) return;
            if (!stream.InPayload()) OnDataComplete();
            break;
        case CommandKind::kUnknown:
            break;
    }
}

// The reply arrives already cut to the command's allocation. Shortening comes first and the stale
// bytes are added after it, so with both faults on one command a cut reply is followed by a whole
// stale one, beyond the allocation.
void PrinterLogic::Reply(std::vector<std::uint8_t> reply) {
    int fault = FindFault(FaultKind::kShortReply, false, stream.CommandIndex());
    if (fault >= 0) {
        Fire(fault);
        const auto& bytes = spec.faults[fault].replyBytes;
        // Without replyBytes half is sent, rounded down: 5 bytes become 2. The minimum keeps a
        // large replyBytes from padding the reply with zeros.
        reply.resize(std::min(reply.size(), bytes ? *bytes : reply.size() / 2));
    }
    fault = FindFault(FaultKind::kLongReply, false, stream.CommandIndex());
    if (fault >= 0) {
        Fire(fault);
        const auto stale =
            MakeIdentityReply(spec.vendorText, spec.model, spec.faults[fault].staleVersion);
        reply.insert(reply.end(), stale.begin(), stale.end());
    }
    m_link->SendReply(std::move(reply));
}

void PrinterLogic::OnDataComplete() {
    if (!spec.restartAfter) return;
    // The version must be set before Restart, as the printer comes back reporting it.
    spec.version = VersionFromHeader(record.header);
    ++record.restarts;
    m_link->Restart(*spec.restartAfter);
}

}  // namespace emulator
