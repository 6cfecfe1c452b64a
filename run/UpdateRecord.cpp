// SPDX-License-Identifier: MIT
#include "run/UpdateRecord.h"

#include <ctime>

#include "config/CConfig.h"
#include "config/MessageFormat.h"
#include "platform/usb/DeviceTable.h"
#include "printer/CUSBaccess.h"

namespace {

// Writes a run to the journal as one entry per printer followed by a summary entry. The
// constructor fixes the start time, AddPrinter counts printers and records each one, and EndRun
// reports the totals, so it belongs after the last AddPrinter. Both kinds of entry begin with
// CommonFields, which lets a reader match them by mode, package and model. A null journal turns
// recording off without the caller having to check.
const char* ModeName(RunMode mode) {
    switch (mode) {
        case RunMode::Silent:
            return "silent";
        case RunMode::Hidden:
            return "hidden";
        case RunMode::Station:
            return "station";
        case RunMode::Interactive:
            break;
    }
    return "interactive";
}

}  // namespace

// Construct this before the search and the updates, because the start time is taken here. The
// configuration is held by reference and read again for each entry, so it must outlive the record.
UpdateRecord::UpdateRecord(const CConfig& config, RunMode mode, platform::IUpdateJournal* journal)
    : m_config(config),
      m_mode(mode),
      m_journal(journal),
      m_start(std::chrono::system_clock::now()) {}

platform::JournalEntry UpdateRecord::CommonFields(const char* messageId) const {
    return {{"MESSAGE_ID", messageId},
            {"USBREFIRM_MODE", ModeName(m_mode)},
            {"USBREFIRM_PACKAGE", m_config.GetBaseDir()},
            {"USBREFIRM_MODEL", m_config.GetModel()},
            {"USBREFIRM_DEVICE_MATCH", m_config.GetDeviceMatchText()}};
}

// Node and serial number come from the printer that access currently points at, so call this
// before access moves on to the next one.
void UpdateRecord::AddPrinter(const CUSBaccess& access, PrinterOutcome outcome,
                              const PrinterUpdateFacts& facts) {
    ++m_printers;
    if (outcome == PrinterOutcome::Updated) ++m_updated;
    if (m_journal == nullptr) return;
    const std::string node = access.GetDeviceNode();
    const std::string serial = access.GetSerialNumber();
    platform::JournalEntry entry = CommonFields(platform::kPrinterMessageId);
    // The result here is the one this printer's outcome maps to; the result of the whole run is
    // passed to EndRun separately.
    entry.insert(entry.end(),
                 {{"USBREFIRM_DEVICE_NODE", node},
                  {"USBREFIRM_ROUTE", platform::RouteName(node)},
                  {"USBREFIRM_SERIAL", serial},
                  {"USBREFIRM_OUTCOME", OutcomeName(outcome)},
                  {"USBREFIRM_RESULT", std::to_string(RunResultOf(outcome))}});
    std::string message = "printer " + serial + " at " + node + ": " + OutcomeName(outcome);
    // A version that was not read is left out of both the fields and the message, rather than
    // recorded as empty or zero.
    if (facts.printerVersion) {
        const std::string before = FormatVersionNumber(*facts.printerVersion);
        entry.emplace_back("USBREFIRM_VERSION_BEFORE", before);
        message += ", version " + before;
    }
    // Depends on the facts alone and not on the outcome, so the entry for a file that failed to
    // load can still name it.
    if (facts.firmwarePath) entry.emplace_back("USBREFIRM_FIRMWARE_FILE", *facts.firmwarePath);
    if (FirmwareWasLoaded(outcome) && access.HasFirmwareData()) {
        const std::string version = FormatVersionNumber(access.GetFirmwareVersion());
        entry.emplace_back("USBREFIRM_FIRMWARE_VERSION", version);
        entry.emplace_back("USBREFIRM_FIRMWARE_SHA256", access.FirmwareSha256());
        message += ", firmware " + version + " (" + *facts.firmwarePath + ")";
    }
    entry.emplace_back("MESSAGE", message);
    m_journal->Record(entry);
}

// Recorded even when no printer was handled, with both counts at 0. After three AddPrinter calls,
// two of them Updated, a silent run with result 0 ends its message with "result 0, 2 of 3 printers
// updated".
void UpdateRecord::EndRun(std::int32_t result) {
    if (m_journal == nullptr) return;
    platform::JournalEntry entry = CommonFields(platform::kRunMessageId);
    entry.insert(entry.end(), {{"USBREFIRM_RUN_START", platform::UtcTimeText(m_start)},
                               {"USBREFIRM_RUN_END", platform::UtcTimeText(std::chrono::system_clock::now())},
                               {"USBREFIRM_RESULT", std::to_string(result)},
                               {"USBREFIRM_PRINTERS", std::to_string(m_printers)},
                               {"USBREFIRM_UPDATED", std::to_string(m_updated)}});
    entry.emplace_back("MESSAGE", std::string(ModeName(m_mode)) + " run in " +
                                      m_config.GetBaseDir() + ": result " + std::to_string(result) +
                                      ", " + std::to_string(m_updated) + " of " +
                                      std::to_string(m_printers) + " printers updated");
    m_journal->Record(entry);
}
