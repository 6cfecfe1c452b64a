// SPDX-License-Identifier: MIT
#pragma once
// The system journal's record of a run: one entry for each printer the run
// handled, written once the printer's update has ended (never during its
// transfer), and one entry for the run. The field names are stable: support,
// scripts and usbrefirm-tool history read them.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/UpdateJournal.h"
#include "run/PrinterUpdate.h"

class CConfig;
class CUSBaccess;

// The updater's three runs, and usbrefirm-tool update's station.
enum class RunMode { Silent, Hidden, Interactive, Station };

class UpdateRecord {
public:
    // Notes the run's start. Without a journal nothing is recorded.
    UpdateRecord(const CConfig& config, RunMode mode, platform::IUpdateJournal* journal);

    // The entry of the current printer of `access`, after its update ended.
    void AddPrinter(const CUSBaccess& access, PrinterOutcome outcome,
                    const PrinterUpdateFacts& facts);
    // The run's entry, with its result (a runresult:: value).
    void EndRun(std::int32_t result);

private:
    platform::JournalEntry CommonFields(const char* messageId) const;

    const CConfig& m_config;
    const RunMode m_mode;
    platform::IUpdateJournal* const m_journal;
    const std::chrono::system_clock::time_point m_start;
    std::int32_t m_printers = 0;
    std::int32_t m_updated = 0;
};
