// SPDX-License-Identifier: MIT
#pragma once
// The engine behind usbrefirm-tool update: the updater's one per-printer
// sequence (UpdatePrinter) on the printers the tool names, several at once.
// Each printer has a worker of its own with its own CConfig and CUSBaccess, so
// its lock, its identity checks and its signal hold are its own; a printer's
// failure ends only its own worker. The system journal records each printer
// and the whole run, as it does the updater's runs. Each printer's state goes to the tool as
// one line of JSON whenever it changes (progress a few times a second); the
// workers never wait for the tool to read it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "printer/FirmwareImageShare.h"

class CConfig;
class CUSBaccess;
class UpdateRecord;
enum class PrinterOutcome;
struct PrinterUpdateFacts;

namespace station {

// One printer's state as the tool is told it: what has happened so far, from
// which the tool tells checking, sending, restarting and ended apart.
struct PrinterState {
    std::uint32_t sent = 0;   // data bytes sent so far
    std::uint32_t total = 0;  // data bytes of the firmware being sent
    std::string outcome;      // once the sequence ended: "updated", "data-failed", ...
    std::int32_t result = 0;  // the run result of the outcome (runresult::)
    std::string reason;       // why it failed, for the user
    std::string versionBefore;
    std::string firmwareVersion;
    std::string firmwareSha256;  // of the firmware file (header and data)
    // Steady-clock times (nanoseconds since the clock's start; 0: not yet).
    std::int64_t started = 0;
    std::int64_t dataStarted = 0;
    std::int64_t dataEnded = 0;
    std::int64_t ended = 0;
};

struct EngineSettings {
    std::size_t parallel = 1;             // printers at a time, at least 1
    std::optional<std::string> fileName;  // the file taken where a condition offers a choice
};

class StationEngine {
public:
    // names: the device names of the printers to update, as the search gives
    // them. Each line goes to write, without its line feed; write returns
    // false once nobody reads any more (the engine then goes on unheard).
    StationEngine(std::vector<std::string> names, EngineSettings settings,
                  std::function<bool(const std::string&)> write);
    ~StationEngine();
    StationEngine(const StationEngine&) = delete;
    StationEngine& operator=(const StationEngine&) = delete;

    // Updates every printer; returns when all workers have ended and every
    // printer's last state was written.
    void Run();

private:
    class Worker;
    void WorkerLoop();
    // The journal entry of a printer whose sequence ended.
    void Record(const CUSBaccess& access, PrinterOutcome outcome, const PrinterUpdateFacts& facts);
    // A printer gone before its sequence began: no entry, but it counts in the
    // run's result.
    void Record(std::int32_t result);
    void Change(std::size_t index, bool now, const std::function<void(PrinterState&)>& step);
    void WriterLoop();

    std::vector<std::string> m_names;
    EngineSettings m_settings;
    std::function<bool(const std::string&)> m_write;
    // Every printer's firmware file is read once and shared.
    std::shared_ptr<FirmwareImageShare> m_images = std::make_shared<FirmwareImageShare>();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<PrinterState> m_states;
    std::vector<bool> m_changed;
    bool m_urgent = false;    // a change the tool should hear at once
    bool m_finished = false;  // every worker has ended
    std::size_t m_next = 0;   // the next printer nobody has taken
    // The journal's record of the station's printers and of the whole run;
    // the workers take turns.
    std::mutex m_recordMutex;
    std::unique_ptr<UpdateRecord> m_record;
    std::unique_ptr<CConfig> m_recordConfig;
    std::vector<std::int32_t> m_results;
};

// The line that tells the tool printer index's state: one JSON object with
// "printer", "sent", "total", "outcome", "result", "reasonHex" (the
// reason's bytes in hexadecimal: it may hold a device's own texts),
// "versionBefore", "firmwareVersion", "firmwareSha256", "started",
// "dataStarted", "dataEnded" and "ended".
std::string StateLine(std::size_t index, const PrinterState& state);

}  // namespace station
