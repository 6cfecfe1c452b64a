// SPDX-License-Identifier: MIT
// The printer command channel: each command opens the current printer's
// device, writes its escape sequence, reads the reply or writes the data that
// belongs to it, and closes the device again.

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>

#include "platform/StatusCodes.h"
#include "platform/TransferGuard.h"
#include "printer/AccessAdvice.h"
#include "printer/CUSBaccess.h"

namespace {

using Command7 = std::array<std::uint8_t, 7>;
using DataCommand = std::array<std::uint8_t, 11>;

// ESC, then a command block: operation code, three zeros, the length of the
// reply or of the data that follows, one zero.
constexpr Command7 kStatusCommand{0x1B, 0xE0, 0x00, 0x00, 0x00, 0x0F, 0x00};
constexpr Command7 kIdentityCommand{0x1B, 0x12, 0x00, 0x00, 0x00, 0x24, 0x00};
constexpr Command7 kHeaderCommand{0x1B, 0xF8, 0x00, 0x00, 0x00, 0x80, 0x00};

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kDataOperation = 0xF9;
constexpr std::size_t kDataLengthOffset = 6;

// Firmware data goes out in writes of at most this many bytes.
constexpr std::size_t kChunkSize = 4096;

// Status reply: bit 7 of byte 5 says the printer is not ready.
constexpr std::size_t kNotReadyByte = 5;
constexpr std::uint8_t kNotReadyFlag = 0x80;

// Identity reply: the revision digits "M", "m", "m" of version M.mm.
constexpr std::size_t kMajorDigit = 33;
constexpr std::size_t kMinorTensDigit = 34;
constexpr std::size_t kMinorUnitsDigit = 35;
constexpr std::uint8_t kDigitZero = 0x30;

// ESC F9 00 00 00 00, the data length in four bytes (most significant
// first), 00.
constexpr DataCommand MakeDataCommand(std::uint32_t length) {
    DataCommand command{kEscape, kDataOperation};
    for (std::size_t i = 0; i < 4; ++i) {
        command[kDataLengthOffset + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    }
    return command;
}
static_assert(MakeDataCommand(0x102) ==
              DataCommand{0x1B, 0xF9, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x00});

// Version M.mm from the digit characters; 8-bit arithmetic, so anything but
// digits wraps instead of failing.
std::uint16_t VersionFromIdentity(const std::array<std::uint8_t, 36>& reply) {
    auto major = static_cast<std::uint8_t>(reply[kMajorDigit] - kDigitZero);
    auto minor =
        static_cast<std::uint8_t>((reply[kMinorTensDigit] << 4) |
                                  static_cast<std::uint8_t>(reply[kMinorUnitsDigit] - kDigitZero));
    return static_cast<std::uint16_t>((major << 8) | minor);
}

}  // namespace

std::int32_t CUSBaccess::OpenPrinter() {
    m_openError = 0;
    if (!HasCurrentPrinter()) {
        m_openError = status::kInvalidParameter;
        return status::kOpenFailed;
    }
    // Device numbers are reused: the node must still belong to the printer
    // the search found, or that printer went away. Asked before the open, and
    // again with the node open, as it could change hands in between. From its
    // first command to the end of its data a printer is also the same USB
    // device: another unit at the node, even with the same serial number, is
    // refused before a byte is written to it.
    std::string target;
    if (!ConfirmCurrentUnit(target)) {
        m_openError = ENODEV;
        return status::kOpenFailed;
    }
    std::int32_t result = m_deviceFile.Open(target);
    const bool samePrinter = ConfirmCurrentUnit(target);
    if (result == status::kSuccess && !samePrinter) m_deviceFile.Close();
    if (!samePrinter) result = ENODEV;
    if (result != status::kSuccess) {
        m_openError = result;
        if (access_advice::IsPermissionDenied(result)) {
            m_refusalNotice = access_advice::DeniedNotice(target);
        } else if (std::string problem = m_deviceFile.OpenProblem(); !problem.empty()) {
            m_refusalNotice = access_advice::PrinterNotice(target, problem);
        }
        return status::kOpenFailed;
    }
    m_deviceOpen = true;
    return status::kSuccess;
}

bool CUSBaccess::ConfirmCurrentUnit(std::string& target) {
    std::string unit;
    if (!m_table.ConfirmTarget(CurrentName(), target, unit)) return false;
    if (m_pinnedUnit.empty()) m_pinnedUnit = unit;
    return unit == m_pinnedUnit;
}

std::int32_t CUSBaccess::BeginCommand(const std::uint8_t* command, std::size_t size,
                                      CommandKind kind) {
    if (!HasCurrentPrinter()) return status::kInvalidParameter;
    m_refusalNotice.clear();
    // Once the program is ending nothing new starts on a printer; only the
    // data of a transfer whose header went out still goes, whole.
    if (!platform::EnterPrinterCommand(kind == CommandKind::kTransferData)) {
        return LeavePrinter(ECANCELED);
    }
    m_inCommand = true;
    std::int32_t result = HoldCurrentPrinter();
    if (result != status::kSuccess) {
        if (!m_printerLock.Problem().empty()) {
            m_refusalNotice = access_advice::PrinterNotice(CurrentNode(), m_printerLock.Problem());
        }
        return LeavePrinter(EndCommand(result));
    }
    if (OpenPrinter() != status::kSuccess) return LeavePrinter(EndCommand(m_openError));
    // The reply must answer this command, not an earlier one.
    m_deviceFile.DiscardInput();
    result = WriteWhole(command, size);
    if (result != status::kSuccess) return FinishCommand(EndCommand(result));
    return status::kSuccess;
}

std::int32_t CUSBaccess::EndCommand(std::int32_t result) {
    if (m_deviceOpen) m_deviceFile.Close();
    m_deviceOpen = false;
    if (m_inCommand) platform::LeavePrinterCommand();
    m_inCommand = false;
    return result;
}

std::int32_t CUSBaccess::WriteWhole(const std::uint8_t* data, std::size_t size,
                                    const std::function<void()>& whileBusy) {
    std::size_t written = 0;
    std::int32_t result = m_deviceFile.WriteUsingWait(data, size, written, whileBusy);
    if (result != 0) return result;
    return written < size ? status::kWriteFault : status::kSuccess;
}

std::int32_t CUSBaccess::ReadWhole(std::uint8_t* data, std::size_t size) {
    std::size_t received = 0;
    std::int32_t result = m_deviceFile.Read(data, size, received);
    if (result != 0) return result;
    return received < size ? status::kReadFault : status::kSuccess;
}

std::int32_t CUSBaccess::ReadStatus() {
    std::int32_t result = BeginCommand(kStatusCommand.data(), kStatusCommand.size());
    if (result != status::kSuccess) return result;
    return FinishCommand(EndCommand(ReadWhole(m_statusReply.data(), m_statusReply.size())));
}

bool CUSBaccess::IsNotReady() const { return (m_statusReply[kNotReadyByte] & kNotReadyFlag) != 0; }

std::int32_t CUSBaccess::ReadIdentity() {
    std::int32_t result = BeginCommand(kIdentityCommand.data(), kIdentityCommand.size());
    if (result != status::kSuccess) return result;
    result = FinishCommand(EndCommand(ReadWhole(m_identityReply.data(), m_identityReply.size())));
    if (result == status::kSuccess) m_printerVersion = VersionFromIdentity(m_identityReply);
    return result;
}

std::int32_t CUSBaccess::SendFirmwareHeader() {
    // Nothing goes to the printer without a loaded image.
    if (!HoldsCompleteImage() || !HasCurrentPrinter()) return status::kInvalidParameter;
    BeginTransfer();
    std::int32_t result = BeginCommand(kHeaderCommand.data(), kHeaderCommand.size());
    if (result != status::kSuccess) return result;
    m_headerWentOut = true;
    return FinishCommand(EndCommand(WriteWhole(m_firmwareHeader.data(), m_firmwareHeader.size())));
}

std::int32_t CUSBaccess::SendFirmwareData() { return SendFirmwareDataTo(nullptr); }

std::int32_t CUSBaccess::SendFirmwareDataWithProgress(IProgressSink& progress) {
    return SendFirmwareDataTo(&progress);
}

std::int32_t CUSBaccess::SendFirmwareDataTo(IProgressSink* progress) {
    if (!HoldsCompleteImage() || !HasCurrentPrinter()) return status::kInvalidParameter;
    BeginTransfer();
    const std::uint32_t length = HeaderDataLength();
    const DataCommand command = MakeDataCommand(length);
    std::int32_t result = BeginCommand(command.data(), command.size(), CommandKind::kTransferData);
    if (result != status::kSuccess) return result;
    // The printer's update ends with its data, whatever the outcome.
    return LeavePrinter(EndCommand(WriteDataChunks(length, progress)));
}

// The chunks go out in order; a failed or short chunk ends the transfer, and
// the printer keeps only the chunks before it. While a printer is still busy
// with a chunk, that chunk goes into the image's SHA-256; what no wait took
// in is hashed when the record asks for the digest.
std::int32_t CUSBaccess::WriteDataChunks(std::uint32_t length, IProgressSink* progress) {
    if (progress != nullptr) progress->SetRange(length);
    std::int32_t result = status::kSuccess;
    std::size_t sent = 0;
    std::size_t chunkEnd = 0;
    const ImageDigest* digest = m_imageDigest.get();
    const std::function<void()> hashChunk = [digest, &chunkEnd] {
        if (digest != nullptr) digest->TakeIn(chunkEnd);
    };
    while (sent < length) {
        const std::size_t chunk = std::min<std::size_t>(length - sent, kChunkSize);
        chunkEnd = sent + chunk;
        result = WriteWhole(m_firmwareData->Data() + sent, chunk, hashChunk);
        if (result != status::kSuccess) break;
        sent += chunk;
        if (progress != nullptr) progress->SetPosition(static_cast<std::uint32_t>(sent));
    }
    if (progress != nullptr) progress->Finish();
    return result;
}
