// SPDX-License-Identifier: MIT
#include "tools/packagetool/UpdateStation.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "config/Codes.h"
#include "platform/process/HelperProcess.h"
#include "platform/process/InstalledFile.h"

namespace packagetool {
namespace {

using Clock = StationReport::Clock;

// Runs the update engine as a separate process and keeps one StationReport for each printer from
// the JSON lines it prints. Start passes the device names in the order of m_reports, and the
// "printer" number in a line is the index into that same vector, so the order must not change. Run
// feeds each line to ApplyLine, which stores the facts and lets StateOf derive the state, and
// finally fails the printers left without an end. Run's updates and Snapshot share m_reports under
// m_mutex, while the ended callback is called outside the lock.
constexpr const char* kEngineFile = "usbrefirm-station";

// A missing key, zero or a negative number gives the default time point, which StateOf reads as
// "has not happened".
Clock::time_point TimeOf(const nlohmann::json& line, const char* key) {
    const std::int64_t ns = line.value(key, std::int64_t{0});
    return ns > 0 ? Clock::time_point(std::chrono::nanoseconds(ns)) : Clock::time_point{};
}

// Decodes pairs of lowercase hex digits and stops at the first pair that is not one. "4f6b" gives
// 4*16+15 = 79 and 6*16+11 = 107, the text "Ok"; a single digit left at the end is dropped.
std::string FromHex(const std::string& hex) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) break;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// The state the engine's facts show: ended, waiting out the restart, sending,
// checking, or not yet begun.
StationState StateOf(const StationReport& report) {
    // The tests go from the latest stage back to the earliest, because a printer that is sending
    // also has its start time set. The first fact found decides.
    if (report.ended != Clock::time_point{}) {
        return report.result == runresult::kSuccess ? StationState::Done : StationState::Failed;
    }
    if (!report.outcome.empty()) return StationState::Restarting;
    if (report.dataStarted != Clock::time_point{}) return StationState::Sending;
    if (report.started != Clock::time_point{}) return StationState::Checking;
    return StationState::Waiting;
}

bool HasEnded(StationState state) {
    return state == StationState::Done || state == StationState::Failed;
}

}  // namespace

// Defined here so that the header needs no HelperProcess. The shared_ptr can destroy it where the
// type is incomplete, since make_shared records the deleter.
struct UpdateStation::Engine {
    std::unique_ptr<platform::HelperProcess> process;
};

UpdateStation::UpdateStation(std::vector<StationTarget> targets, StationSettings settings)
    : m_settings(std::move(settings)), m_engine(std::make_shared<Engine>()) {
    for (StationTarget& target : targets) {
        StationReport report;
        report.target = std::move(target);
        m_reports.push_back(std::move(report));
    }
    // A setting of 0 is raised to 1.
    m_settings.parallel = std::max<std::size_t>(m_settings.parallel, 1);
}

bool UpdateStation::Start() {
    const auto program = platform::FindInstalledFile(kEngineFile);
    if (program.empty()) {
        m_failure = std::string("the update engine ") + kEngineFile + " was not found " +
                    platform::InstalledFilePlaces();
        return false;
    }
    std::vector<std::string> arguments{"--parallel", std::to_string(m_settings.parallel)};
    if (m_settings.fileName) {
        arguments.push_back("--file");
        arguments.push_back(*m_settings.fileName);
    }
    // By the usual convention "--" ends the options, so a device name that starts with a dash is
    // not taken for one.
    arguments.push_back("--");
    for (const StationReport& report : m_reports) arguments.push_back(report.target.name);
    m_engine->process = platform::HelperProcess::Start(program, arguments, m_failure);
    return m_engine->process != nullptr;
}

int UpdateStation::Run(const std::function<void(const StationReport&)>& ended) {
    // Start need not be called first. When starting fails, Run returns 0 and leaves the reports as
    // they were; Failure() tells why.
    if (!m_engine->process && !Start()) return 0;
    std::string line;
    while (m_engine->process->ReadLine(line)) ApplyLine(line, ended);
    // Wait comes after the last line was read, so every report the engine wrote is applied before
    // the remaining printers are judged.
    const platform::HelperProcess::Ending ending = m_engine->process->Wait();
    // What the engine did not see to its end failed, as far as anyone knows.
    const std::string why =
        ending.signal != 0
            ? "the update engine was ended by signal " + std::to_string(ending.signal) + " first"
            : "the update engine ended first (exit status " + std::to_string(ending.exitCode) +
                  ")";
    // Copies are collected under the lock and handed out after it is released: a callback that
    // calls Snapshot would otherwise lock the same mutex twice.
    std::vector<StationReport> unfinished;
    {
        std::lock_guard lock(m_mutex);
        for (StationReport& report : m_reports) {
            if (HasEnded(report.state)) continue;
            // The reason depends on the state the printer was in, so it must be chosen before the
            // state becomes Failed.
            report.reason = report.state == StationState::Sending
                                ? "the transfer's end is unknown: " + why
                                : "not updated: " + why;
            report.state = StationState::Failed;
            report.result = runresult::kCommunicationFailed;
            report.ended = Clock::now();
            unfinished.push_back(report);
        }
    }
    if (ended) {
        for (const StationReport& report : unfinished) ended(report);
    }
    return ending.passedOn ? ending.signal : 0;
}

bool UpdateStation::ApplyLine(std::string_view text,
                              const std::function<void(const StationReport&)>& ended) {
    // With exceptions turned off, text that is not JSON yields a discarded value, which is_object
    // refuses. The unsigned test also keeps out negative and fractional printer numbers.
    const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
    if (!line.is_object() || !line.contains("printer") || !line["printer"].is_number_unsigned()) {
        return false;
    }
    const std::size_t index = line["printer"].get<std::size_t>();
    StationReport copy;
    {
        std::lock_guard lock(m_mutex);
        if (index >= m_reports.size()) return false;
        StationReport& report = m_reports[index];
        // An end is final. Later lines for that printer are dropped, so its end is announced only
        // once.
        if (HasEnded(report.state)) return false;
        try {
            // A line describes the printer's whole state, not a change to it: a key it lacks sets
            // the field back to 0 or empty.
            report.sent = line.value("sent", std::uint32_t{0});
            report.total = line.value("total", std::uint32_t{0});
            report.outcome = line.value("outcome", std::string());
            report.result = line.value("result", std::int32_t{0});
            report.reason = FromHex(line.value("reasonHex", std::string()));
            report.versionBefore = line.value("versionBefore", std::string());
            report.firmwareVersion = line.value("firmwareVersion", std::string());
            report.firmwareSha256 = line.value("firmwareSha256", std::string());
        } catch (const nlohmann::json::exception&) {
            return false;
        }
        report.started = TimeOf(line, "started");
        report.dataStarted = TimeOf(line, "dataStarted");
        report.dataEnded = TimeOf(line, "dataEnded");
        report.ended = TimeOf(line, "ended");
        // StateOf reads the outcome, the result and the times, so it runs only after all of them
        // are stored.
        report.state = StateOf(report);
        if (!HasEnded(report.state)) return true;
        // The copy lets the callback read the report after the lock is gone.
        copy = report;
    }
    if (ended) ended(copy);
    return true;
}

std::vector<StationReport> UpdateStation::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_reports;
}

// A printer that has not ended counts with the result it holds now, at first 0, so the status is
// meaningful only after Run has followed the engine to its end.
std::int32_t StationExitStatus(const std::vector<StationReport>& reports) {
    std::vector<std::int32_t> results;
    for (const StationReport& report : reports) results.push_back(report.result);
    return runresult::Gravest(results);
}

// Failed leaves the switch for the last return. Without a default label, compilers can warn when a
// new state is not handled.
const char* StateName(StationState state) {
    switch (state) {
        case StationState::Waiting:
            return "waiting";
        case StationState::Checking:
            return "checking";
        case StationState::Sending:
            return "sending";
        case StationState::Restarting:
            return "restarting";
        case StationState::Done:
            return "done";
        case StationState::Failed:
            break;
    }
    return "failed";
}

}  // namespace packagetool
