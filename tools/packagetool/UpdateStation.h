// SPDX-License-Identifier: MIT
#pragma once
// usbrefirm-tool update's engine: the updater's one per-printer sequence
// (UpdatePrinter) on every printer of the package's model, several at once.
// Each printer has a worker of its own with its own CConfig and CUSBaccess, so
// its lock, its identity checks and its signal hold are its own; a printer's
// failure ends only its own worker. Run returns when every worker has ended.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "printer/FirmwareImageShare.h"
#include "run/PrinterUpdate.h"

namespace packagetool {

enum class StationState { Waiting, Checking, Sending, Restarting, Done, Failed };

// A printer the search found, as the user knows it.
struct StationTarget {
    std::string name;  // the device name from the search
    std::string node;
    std::string serial;
};

// One printer's state and, once it ended, its outcome.
struct StationReport {
    StationTarget target;
    StationState state = StationState::Waiting;
    std::uint32_t sent = 0;   // data bytes sent so far
    std::uint32_t total = 0;  // data bytes of the firmware being sent
    std::optional<PrinterOutcome> outcome;
    std::int32_t result = 0;  // the run result of the outcome (runresult::)
    std::string reason;       // why it failed, for the user
    std::string versionBefore;
    std::string firmwareVersion;
    std::string firmwareSha256;  // of the firmware file (header and data)
    using Clock = std::chrono::steady_clock;
    Clock::time_point started{};
    Clock::time_point dataStarted{};
    Clock::time_point dataEnded{};
    Clock::time_point ended{};
};

struct StationSettings {
    std::size_t parallel = 1;             // printers at a time, at least 1
    std::optional<std::string> fileName;  // the file taken where a condition offers a choice
};

class UpdateStation {
public:
    UpdateStation(std::vector<StationTarget> targets, StationSettings settings);
    ~UpdateStation();
    UpdateStation(const UpdateStation&) = delete;
    UpdateStation& operator=(const UpdateStation&) = delete;

    // Updates every printer and returns when all workers have ended. ended is
    // told each printer's report as it ends, on that printer's worker (calls
    // may come from several threads at once).
    void Run(const std::function<void(const StationReport&)>& ended = {});
    // Every printer's report as it stands now; callable from any thread.
    std::vector<StationReport> Snapshot() const;

private:
    class Worker;
    void WorkerLoop(const std::function<void(const StationReport&)>& ended);

    StationSettings m_settings;
    // Every printer's firmware file is read once and shared.
    std::shared_ptr<FirmwareImageShare> m_images = std::make_shared<FirmwareImageShare>();
    mutable std::mutex m_mutex;
    // SHA-256 of each shared image, by its data's address.
    std::mutex m_shaMutex;
    std::map<const std::uint8_t*, std::string> m_sha256;
    std::vector<StationReport> m_reports;
    std::atomic<std::size_t> m_next{0};
};

// The exit status of a whole station run: 0 when every printer was updated or
// needed nothing; else the run result of the gravest failure class present,
// communication (4) before version outside every condition (2), firmware file
// (3) and file choice (10).
std::int32_t StationExitStatus(const std::vector<StationReport>& reports);

// "checking", "sending", ... as the view and the JSON document name a state.
const char* StateName(StationState state);

}  // namespace packagetool
