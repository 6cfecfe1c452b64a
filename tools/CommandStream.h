// SPDX-License-Identifier: MIT
#pragma once
// The printer's side of the command stream: splits the bytes a program writes
// into the four escape commands and their payloads, one byte at a time, and
// builds the printer's replies. Pure framing, no I/O: the emulator copies it
// cheaply to look ahead at where a write would hit a fault.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace emulator {

enum class CommandKind { kStatus, kIdentity, kHeader, kData, kUnknown };

// "status", "identity", "header", "data" or "unknown".
const char* CommandName(CommandKind kind);

struct StreamEvent {
    enum class Type {
        kNone,             // byte taken inside a command block
        kCommandComplete,  // the command's own bytes are complete
        kPayloadByte,      // one header or data byte
        kPayloadComplete,  // the last header or data byte
        kStray,            // a byte outside any command (no ESC where one was due)
    };
    Type type = Type::kNone;
};

class CommandStream {
public:
    // Takes one byte and says what it completed.
    StreamEvent Feed(std::uint8_t byte);

    // The command being received or the last one completed.
    CommandKind Kind() const { return m_kind; }
    // Index of that command among all commands of the stream, from 0.
    std::uint64_t CommandIndex() const { return m_commandIndex; }
    // The command's own bytes (7, or 11 for the data command).
    std::vector<std::uint8_t> CommandBytes() const;
    // Whether the next byte would complete the command bytes of command index.
    bool NextCompletesCommand(std::uint64_t index) const;
    // Whether the next byte is data byte offset of a data command.
    bool NextIsDataOffset(std::uint64_t offset) const;
    bool InPayload() const { return m_payloadLeft > 0; }
    // Takes up to count payload bytes at once (bulk data); returns how many.
    std::uint64_t TakePayload(std::uint64_t count);
    // Payload bytes received of the current header or data command.
    std::uint64_t PayloadReceived() const { return m_payloadReceived; }
    std::uint64_t PayloadLength() const { return m_payloadLength; }
    // Forgets a partly received command or payload.
    void Reset();

private:
    void CompleteCommand(StreamEvent& event);

    std::array<std::uint8_t, 11> m_block{};
    std::size_t m_blockSize = 0;    // bytes of the command block received
    std::size_t m_blockLength = 0;  // 7 or 11, known after the operation code
    CommandKind m_kind = CommandKind::kUnknown;
    std::uint64_t m_commandIndex = 0;
    std::uint64_t m_commandsSeen = 0;
    std::uint64_t m_payloadLength = 0;
    std::uint64_t m_payloadLeft = 0;
    std::uint64_t m_payloadReceived = 0;
};

// Operation codes and reply sizes of the printer's commands.
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kStatusCode = 0xE0;
constexpr std::uint8_t kIdentityCode = 0x12;
constexpr std::uint8_t kHeaderCode = 0xF8;
constexpr std::uint8_t kDataCode = 0xF9;
constexpr std::size_t kStatusReplySize = 15;
constexpr std::size_t kIdentityReplySize = 36;
constexpr std::size_t kHeaderSize = 128;

// The 15-byte status reply; bit 7 of byte 5 set when not ready.
std::vector<std::uint8_t> MakeStatusReply(bool notReady);
// The 36 bytes of INQUIRY data: vendor text at 8..15, model at 16..31 (both
// padded with blanks), the version word as the digits at 33..35.
std::vector<std::uint8_t> MakeIdentityReply(const std::string& vendorText, const std::string& model,
                                            std::uint16_t version);
// The version word a firmware header announces: byte 10 is the major version,
// byte 11 the minor version as a plain number shown as two decimal digits.
std::uint16_t VersionFromHeader(const std::vector<std::uint8_t>& header);

}  // namespace emulator
