// SPDX-License-Identifier: MIT
#pragma once
// usbrefirm-tool update's side of the update station: the printers' states as
// the engine (usbrefirm-station, a program of its own) reports them. Run
// starts the engine in the package's folder with the printers' device names
// and follows its report lines until it ends; a printer the engine left
// without an end counts as failed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    std::string outcome;      // "updated", "data-failed", ...; empty: never got that far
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

    // Starts the engine; false with Failure() when it cannot be started.
    bool Start();
    // Follows the engine until it ended. ended is told each printer's report
    // as it ends. Returns the signal that ended the engine when it was one this
    // process was sent and passed on, else 0.
    int Run(const std::function<void(const StationReport&)>& ended = {});
    // Every printer's report as it stands now; callable from any thread.
    std::vector<StationReport> Snapshot() const;
    const std::string& Failure() const { return m_failure; }

    // Applies one of the engine's report lines; false for a line it does
    // not understand (ignored).
    bool ApplyLine(std::string_view line, const std::function<void(const StationReport&)>& ended);

private:
    StationSettings m_settings;
    mutable std::mutex m_mutex;
    std::vector<StationReport> m_reports;
    std::string m_failure;
    struct Engine;
    std::shared_ptr<Engine> m_engine;
};

// The exit status of a whole station run: the gravest of the printers' results
// (runresult::Gravest).
std::int32_t StationExitStatus(const std::vector<StationReport>& reports);

// "checking", "sending", ... as the view and the JSON document name a state.
const char* StateName(StationState state);

}  // namespace packagetool
