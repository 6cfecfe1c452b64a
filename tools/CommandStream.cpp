// SPDX-License-Identifier: MIT
// Framing of the printer's escape commands. Every command starts with ESC and
// an operation code; the header and data commands are followed by a payload
// whose length the command itself gives.

#include "tools/CommandStream.h"

#include <algorithm>

namespace emulator {
namespace {

// Cuts a byte stream into commands and payloads and builds the replies. While m_payloadLeft is
// nonzero, Feed counts bytes as payload; otherwise it gathers them in m_block until the command is
// full, and CompleteCommand then reads the payload length from that block. Payload bytes are
// counted but not stored, so a caller that needs them must keep them. The Next queries tell what
// the coming byte would do without changing the stream.
constexpr std::size_t kShortCommandSize = 7;
constexpr std::size_t kDataCommandSize = 11;
constexpr std::size_t kLengthByte = 5;      // reply or header length in a 7-byte command
constexpr std::size_t kDataLengthByte = 6;  // first of four big-endian length bytes

// An unlisted code is still framed: Feed gives it the short length and no payload.
CommandKind KindOf(std::uint8_t code) {
    switch (code) {
        case kStatusCode:
            return CommandKind::kStatus;
        case kIdentityCode:
            return CommandKind::kIdentity;
        case kHeaderCode:
            return CommandKind::kHeader;
        case kDataCode:
            return CommandKind::kData;
        default:
            return CommandKind::kUnknown;
    }
}

// Longer text is cut at width and no terminator is added. The reply must already reach offset +
// width, since nothing here checks it.
void PutPadded(std::vector<std::uint8_t>& reply, std::size_t offset, std::size_t width,
               const std::string& text) {
    for (std::size_t i = 0; i < width; ++i) {
        reply[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
    }
}

}  // namespace

const char* CommandName(CommandKind kind) {
    switch (kind) {
        case CommandKind::kStatus:
            return "status";
        case CommandKind::kIdentity:
            return "identity";
        case CommandKind::kHeader:
            return "header";
        case CommandKind::kData:
            return "data";
        case CommandKind::kUnknown:
            break;
    }
    return "unknown";
}

StreamEvent CommandStream::Feed(std::uint8_t byte) {
    StreamEvent event;
    // Payload is tested first, so a payload byte equal to ESC does not start a command.
    if (m_payloadLeft > 0) {
        --m_payloadLeft;
        ++m_payloadReceived;
        event.type = m_payloadLeft == 0 ? StreamEvent::Type::kPayloadComplete
                                        : StreamEvent::Type::kPayloadByte;
        return event;
    }
    if (m_blockSize == 0) {
        if (byte != kEscape) {
            event.type = StreamEvent::Type::kStray;
            return event;
        }
        // Taken from the count of completed commands, so a command dropped by Reset uses up no
        // index.
        m_commandIndex = m_commandsSeen;
        m_kind = CommandKind::kUnknown;
        m_blockLength = 0;
        m_payloadLength = 0;
        m_payloadReceived = 0;
    }
    m_block[m_blockSize++] = byte;
    if (m_blockSize == 2) {
        m_kind = KindOf(byte);
        m_blockLength = m_kind == CommandKind::kData ? kDataCommandSize : kShortCommandSize;
    }
    // The length stays 0 until the operation code arrives, so ESC alone cannot complete a command.
    if (m_blockLength != 0 && m_blockSize == m_blockLength) CompleteCommand(event);
    return event;
}

void CommandStream::CompleteCommand(StreamEvent& event) {
    event.type = StreamEvent::Type::kCommandComplete;
    ++m_commandsSeen;
    if (m_kind == CommandKind::kHeader) {
        m_payloadLength = m_block[kLengthByte];
    } else if (m_kind == CommandKind::kData) {
        m_payloadLength = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // Bytes 00 01 02 03 give 0x00010203, or 66051.
            m_payloadLength = (m_payloadLength << 8) | m_block[kDataLengthByte + i];
        }
    }
    // With a length of 0 the next byte is again expected to be ESC, and no kPayloadComplete
    // follows.
    m_payloadLeft = m_payloadLength;
    m_payloadReceived = 0;
    m_blockSize = 0;
}

std::vector<std::uint8_t> CommandStream::CommandBytes() const {
    // Completion sets m_blockSize to 0 but keeps m_blockLength, so the finished command can still
    // be read. After Reset both are 0 and the result is empty.
    std::size_t size = m_blockSize != 0 ? m_blockSize : m_blockLength;
    return std::vector<std::uint8_t>(m_block.begin(), m_block.begin() + size);
}

bool CommandStream::NextCompletesCommand(std::uint64_t index) const {
    return m_blockSize != 0 && m_blockLength != 0 && m_blockSize + 1 == m_blockLength &&
           m_commandIndex == index;
}

bool CommandStream::NextIsDataOffset(std::uint64_t offset) const {
    // The count received is also the offset of the next byte: after three bytes, offset 3 is next.
    return m_kind == CommandKind::kData && m_payloadLeft > 0 && m_payloadReceived == offset;
}

// Gives 0 outside a payload. Unlike Feed it raises no event at the end, so the caller must check
// InPayload.
std::uint64_t CommandStream::TakePayload(std::uint64_t count) {
    std::uint64_t taken = std::min(count, m_payloadLeft);
    m_payloadLeft -= taken;
    m_payloadReceived += taken;
    return taken;
}

// m_commandsSeen is kept, so numbering goes on across a reset.
void CommandStream::Reset() {
    m_blockSize = 0;
    m_blockLength = 0;
    m_payloadLeft = 0;
}

std::vector<std::uint8_t> MakeStatusReply(bool notReady) {
    std::vector<std::uint8_t> reply(kStatusReplySize, 0);
    if (notReady) reply[5] = 0x80;
    return reply;
}

std::vector<std::uint8_t> MakeIdentityReply(const std::string& vendorText, const std::string& model,
                                            std::uint16_t version) {
    std::vector<std::uint8_t> reply(kIdentityReplySize, 0);
    reply[0] = 0x02;  // peripheral device type: printer
    reply[2] = 0x02;  // INQUIRY data format version
    reply[3] = 0x02;  // response data format
    // Counts the bytes after this one: 36 - 5 = 31.
    reply[4] = static_cast<std::uint8_t>(kIdentityReplySize - 5);  // additional length
    PutPadded(reply, 8, 8, vendorText);
    PutPadded(reply, 16, 16, model);
    reply[32] = 'V';
    // Version 0x0123 reads "V123". Each part must be 0 to 9 to come out as a digit.
    reply[33] = static_cast<std::uint8_t>('0' + (version >> 8));
    reply[34] = static_cast<std::uint8_t>('0' + ((version >> 4) & 0x0F));
    reply[35] = static_cast<std::uint8_t>('0' + (version & 0x0F));
    return reply;
}

std::uint16_t VersionFromHeader(const std::vector<std::uint8_t>& header) {
    if (header.size() < 12) return 0;
    unsigned major = header[10];
    // Capped at 99 so that it fits two decimal digits. Major 1 and minor 23 give 0x0123, the form
    // MakeIdentityReply prints.
    unsigned minor = std::min<unsigned>(header[11], 99);
    return static_cast<std::uint16_t>((major << 8) | ((minor / 10) << 4) | (minor % 10));
}

}  // namespace emulator
