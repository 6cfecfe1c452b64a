// SPDX-License-Identifier: MIT
// Construction and destruction of the printer access object.

#include "printer/CUSBaccess.h"

CUSBaccess::CUSBaccess()
    : m_ownTable(platform::MakeSystemDeviceTable()),
      m_ownDevice(platform::MakeSystemDeviceFile()),
      m_table(*m_ownTable),
      m_deviceFile(*m_ownDevice),
      m_ownLock(std::make_unique<platform::PrinterLock>()),
      m_printerLock(*m_ownLock) {
    m_identityReply.fill(0xFF);
    m_statusReply.fill(0xFF);
}

CUSBaccess::CUSBaccess(platform::IDeviceTable& table, platform::IDeviceFile& device,
                       platform::IPrinterLock* lock)
    : m_table(table),
      m_deviceFile(device),
      m_ownLock(lock != nullptr ? nullptr : std::make_unique<platform::PrinterLock>()),
      m_printerLock(lock != nullptr ? *lock : *m_ownLock) {
    m_identityReply.fill(0xFF);
    m_statusReply.fill(0xFF);
}

// Every command closes its device before it returns, so there is no handle
// left to close here; a printer still held is left, and the firmware block
// and the list go with the members.
CUSBaccess::~CUSBaccess() { LeavePrinter(); }
