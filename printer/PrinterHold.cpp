// SPDX-License-Identifier: MIT
// Exclusive use of the current printer: one updater at a time holds it from
// its status command to the end of its firmware data, and the transfer itself
// is not cut short by a signal.

#include "platform/StatusCodes.h"
#include "printer/CUSBaccess.h"

namespace {

constexpr char kFieldSeparator = '#';

// A printer is the same across its node numbers when it has a serial number:
// the key is its name without the node field. Without a serial number only
// the node tells two printers of one model apart.
std::string PrinterKey(const std::string& name, bool hasSerial) {
    const std::size_t lastField = name.rfind(kFieldSeparator);
    if (!hasSerial || lastField == std::string::npos) return name;
    return name.substr(0, lastField);
}

}  // namespace

const std::string& CUSBaccess::CurrentName() const {
    return m_deviceNames[static_cast<std::size_t>(m_current)];
}

std::int32_t CUSBaccess::HoldCurrentPrinter() {
    const std::string key = PrinterKey(CurrentName(), !GetSerialNumber().empty());
    if (m_printerLock.IsHeldFor(key)) return status::kSuccess;
    m_pinnedUnit.clear();
    return m_printerLock.Acquire(key);
}

std::int32_t CUSBaccess::LeavePrinter(std::int32_t result) {
    m_printerLock.Release();
    m_pinnedUnit.clear();
    if (m_transferGuard && m_headerWentOut) {
        platform::NoteTransferEnd(PrinterLabel(), result == status::kSuccess);
    }
    m_headerWentOut = false;
    m_transferGuard.reset();
    return result;
}

std::int32_t CUSBaccess::FinishCommand(std::int32_t result) {
    return result == status::kSuccess ? result : LeavePrinter(result);
}

std::string CUSBaccess::CurrentNode() const {
    std::string node;
    if (!m_table.QueryTarget(CurrentName(), node)) node = CurrentName();
    return node;
}

std::string CUSBaccess::PrinterLabel() const {
    std::string label = CurrentNode();
    const std::string serial = GetSerialNumber();
    if (!serial.empty()) label += " (serial number " + serial + ")";
    return label;
}

void CUSBaccess::BeginTransfer() {
    if (!m_transferGuard) m_transferGuard.emplace();
}
