// SPDX-License-Identifier: MIT
// Printer discovery: the printers of one model among the system's device
// table, and the operations on the list found.

#include <new>

#include "platform/usb/DeviceName.h"
#include "platform/StatusCodes.h"
#include "platform/Text.h"
#include "printer/CUSBaccess.h"

namespace {

// The list never holds more printers than this; the scan stops there.
constexpr std::size_t kMaxPrinters = 255;

}  // namespace

std::int32_t CUSBaccess::FindPrinters(const std::string& matchText, const std::string& driverName) {
    try {
        LeavePrinter();
        m_matchText = platform::Trim(matchText);
        m_driverName = platform::Trim(driverName);
        if (m_matchText.empty() || m_driverName.empty()) return status::kInvalidParameter;
        if (!m_table.IsSystemSupported()) return status::kBadEnvironment;
        m_deviceNames.clear();
        m_current = 0;
        std::int32_t result = ScanDeviceTable();
        if (result != status::kSuccess) m_deviceNames.clear();
        return result;
    } catch (const std::bad_alloc&) {
        m_deviceNames.clear();
        m_current = 0;
        return status::kNoMemory;
    }
}

// Keeps every name whose upper-cased form contains the match text and whose
// device node is not listed yet, in the order the table gives them.
std::int32_t CUSBaccess::ScanDeviceTable() {
    std::vector<std::string> names;
    std::int32_t result = m_table.ListNames(names);
    if (result != status::kSuccess) return result;
    for (const std::string& name : names) {
        if (platform::ToUpperAscii(name).find(m_matchText) == std::string::npos) continue;
        std::string target;
        if (!m_table.QueryTarget(name, target) || !IsNewTarget(target)) continue;
        m_deviceNames.push_back(name);
        if (m_deviceNames.size() == kMaxPrinters) break;
    }
    return status::kSuccess;
}

// Two names of one device node are one printer: the first one met stays.
// A listed name whose node can't be read any more makes the new name count
// as not new, so it is left out.
bool CUSBaccess::IsNewTarget(const std::string& target) {
    std::string listedTarget;
    for (const std::string& listed : m_deviceNames) {
        if (!m_table.QueryTarget(listed, listedTarget)) return false;
        if (listedTarget == target) return false;
    }
    return true;
}

std::int32_t CUSBaccess::GetPrinterCount() const {
    return static_cast<std::int32_t>(m_deviceNames.size());
}

void CUSBaccess::NextPrinter() {
    LeavePrinter();
    if (m_current < GetPrinterCount()) ++m_current;
}

bool CUSBaccess::HasCurrentPrinter() const {
    return m_current >= 0 && m_current < GetPrinterCount();
}

// The field after the ids: "USB#VID_1A2B&PID_3C4D#A1B2C3#lp0" gives A1B2C3.
std::string CUSBaccess::GetSerialNumber() const {
    if (!HasCurrentPrinter()) return std::string();
    return platform::SerialOf(CurrentName());
}
