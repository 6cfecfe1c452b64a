// SPDX-License-Identifier: MIT
#include "app/station/StationEngine.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "config/CConfig.h"
#include "config/Codes.h"
#include "config/MessageFormat.h"
#include "platform/UpdateJournal.h"
#include "printer/CUSBaccess.h"
#include "run/PrinterUpdate.h"
#include "run/UpdateRecord.h"

namespace station {
namespace {

// How often progress alone is told: the tool's live view redraws five times a
// second.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// Steady clock time in nanoseconds: good for differences between events, not as a date. A time of
// 0 in a PrinterState means the event has not happened.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sleeps for the package's restart time; a negative time waits 0 seconds.
void WaitForRestart(std::int32_t seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

// Makes the printer of the device name the current one of a fresh search.
bool SelectPrinter(CUSBaccess& access, const std::string& name) {
    // Relies on the search having left its first printer current: the index and the current
    // printer then move on together, so a match at i leaves printer i current.
    for (std::int32_t i = 0; i < access.GetPrinterCount(); ++i) {
        if (access.DeviceNames()[static_cast<std::size_t>(i)] == name) return true;
        access.NextPrinter();
    }
    return false;
}

// Reads the versions and byte counts already gathered in the state, for example "the data command
// failed after 4096 of 65536 bytes". Empty for Updated and NoConditions.
std::string FailureReason(PrinterOutcome outcome, const PrinterState& state) {
    switch (outcome) {
        case PrinterOutcome::StatusFailed:
            return "no reply to the status command";
        case PrinterOutcome::NotReady:
            return "the printer is not ready";
        case PrinterOutcome::IdentityFailed:
            return "no reply to the identity command";
        case PrinterOutcome::VersionOutside:
            return "version " + state.versionBefore + " is outside every condition";
        case PrinterOutcome::ChoiceCancelled:
            return "the condition for version " + state.versionBefore +
                   " does not offer the file given with --file";
        case PrinterOutcome::LoadFailed:
            return "the firmware file could not be loaded";
        case PrinterOutcome::HeaderFailed:
            return "the header command failed; no data was sent";
        case PrinterOutcome::DataFailed:
            return "the data command failed after " + std::to_string(state.sent) + " of " +
                   std::to_string(state.total) + " bytes";
        case PrinterOutcome::NoConditions:
        case PrinterOutcome::Updated:
            break;
    }
    return {};
}

// The outcome's word; no choice was offered to cancel here: --file named no
// file of the printer's condition.
std::string OutcomeWord(PrinterOutcome outcome) {
    return outcome == PrinterOutcome::ChoiceCancelled ? "file-not-offered" : OutcomeName(outcome);
}

std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // Unsigned, because a byte such as 0xe3 could be negative as a plain char and index outside
    // the digits; here it gives "e3".
    for (const unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
    }
    return hex;
}

}  // namespace

// One printer from the search to the end of its restart.
class StationEngine::Worker : public IProgressSink {
public:
    Worker(StationEngine& engine, std::size_t index) : m_engine(engine), m_index(index) {}

    void Run() {
        Change(true, [](PrinterState& s) { s.started = Now(); });
        // Each printer gets its own configuration and access object, so parallel workers share the
        // firmware images and the engine's guarded state, not a device search.
        CConfig config;
        config.Load();
        CUSBaccess access;
        access.ShareFirmwareImages(m_engine.m_images);
        if (access.FindPrinters(config.GetDeviceMatchText(), config.GetDriverName()) != 0 ||
            !SelectPrinter(access, m_engine.m_names[m_index])) {
            // No printer was reached, so just the result is noted: it counts towards the run's
            // result without a printer entry in the record.
            m_engine.Record(runresult::kCommunicationFailed);
            Change(true, [](PrinterState& s) {
                s.result = runresult::kCommunicationFailed;
                s.reason = "the printer is no longer connected";
                s.ended = Now();
            });
            return;
        }
        PrinterUpdateFacts facts;
        const PrinterOutcome outcome = UpdatePrinter(config, access, Hooks(), &facts);
        Finish(config, access, outcome, facts);
    }

    void SetRange(std::uint32_t upper) override {
        // Progress is not urgent: it waits for the writer's next interval instead of waking it for
        // each block.
        Change(false, [upper](PrinterState& s) { s.total = upper; });
    }
    void SetPosition(std::uint32_t position) override {
        Change(false, [position](PrinterState& s) { s.sent = position; });
    }

private:
    void Change(bool now, const std::function<void(PrinterState&)>& step) {
        m_engine.Change(m_index, now, step);
    }

    // The hooks hold this worker's pointer, so they must not be used after it is gone; Run passes
    // them to a single UpdatePrinter call.
    PrinterUpdateHooks Hooks() {
        PrinterUpdateHooks hooks;
        hooks.versionRead = [this](std::uint16_t version) {
            Change(true,
                   [version](PrinterState& s) { s.versionBefore = FormatVersionNumber(version); });
        };
        // The file given with --file, checked against the package before any
        // printer was touched.
        if (m_engine.m_settings.fileName) {
            // The same file is offered whatever the condition; if the condition does not list it,
            // the outcome is reported as file-not-offered.
            hooks.chooseFile = [this](std::int32_t) { return m_engine.m_settings.fileName; };
        }
        hooks.transfer.beforeData = [this](std::uint16_t version) {
            Change(true, [version](PrinterState& s) {
                s.firmwareVersion = FormatVersionNumber(version);
                s.dataStarted = Now();
            });
        };
        hooks.transfer.progress = this;
        return hooks;
    }

    void Finish(const CConfig& config, const CUSBaccess& access, PrinterOutcome outcome,
                const PrinterUpdateFacts& facts) {
        // Fetched before Change, whose step runs with the engine's mutex held.
        const std::string sha256 = access.FirmwareSha256();
        m_engine.Record(access, outcome, facts);
        Change(true, [&](PrinterState& s) {
            s.outcome = OutcomeWord(outcome);
            s.result = RunResultOf(outcome);
            s.firmwareSha256 = sha256;
            // A failure before the first data leaves both data times at 0.
            if (s.dataStarted != 0) s.dataEnded = Now();
            // The printer access's own refusal notice, where there is one, is more specific than
            // the general text for the outcome.
            s.reason = access.GetRefusalNotice().empty() ? FailureReason(outcome, s)
                                                         : access.GetRefusalNotice();
        });
        // The outcome is told before the wait, so a listener sees the result at once; the end time
        // follows after the restart.
        if (outcome == PrinterOutcome::Updated) WaitForRestart(config.ReadWaitSeconds());
        Change(true, [](PrinterState& s) { s.ended = Now(); });
    }

    StationEngine& m_engine;
    std::size_t m_index;
};

// The later members take their size from m_names, since the names parameter has been moved from by
// then.
StationEngine::StationEngine(std::vector<std::string> names, EngineSettings settings,
                             std::function<bool(const std::string&)> write)
    : m_names(std::move(names)),
      m_settings(std::move(settings)),
      m_write(std::move(write)),
      m_states(m_names.size()),
      m_changed(m_names.size(), false) {
    // With 0 no worker would start and the run would end with no printer handled.
    m_settings.parallel = std::max<std::size_t>(m_settings.parallel, 1);
}

StationEngine::~StationEngine() = default;

// The record must exist before the workers, which write to it. The workers are joined before the
// run is closed, so m_results is complete and can be read without its lock. The writer is stopped
// last, so it still tells the workers' final changes.
void StationEngine::Run() {
    m_recordConfig = std::make_unique<CConfig>();
    m_recordConfig->Load();
    m_record = std::make_unique<UpdateRecord>(*m_recordConfig, RunMode::Station,
                                              &platform::SystemJournal());
    std::thread writer([this] { WriterLoop(); });
    // No more threads than printers: 3 printers with a limit of 8 start 3 workers.
    const std::size_t count = std::min(m_settings.parallel, m_names.size());
    std::vector<std::thread> workers;
    workers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) workers.emplace_back([this] { WorkerLoop(); });
    for (std::thread& worker : workers) worker.join();
    m_record->EndRun(runresult::Gravest(m_results));
    {
        // Set under the lock so that the writer cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_wake.notify_all();
    writer.join();
}

// Workers draw indexes from one shared counter, so no printer is taken twice and a slow one delays
// just its own worker. The lock is released before the update starts.
void StationEngine::WorkerLoop() {
    for (;;) {
        std::size_t index;
        {
            std::lock_guard lock(m_mutex);
            if (m_next >= m_names.size()) return;
            index = m_next++;
        }
        Worker(*this, index).Run();
    }
}

void StationEngine::Record(const CUSBaccess& access, PrinterOutcome outcome,
                           const PrinterUpdateFacts& facts) {
    // A mutex of its own, so that writing to the record does not hold up state changes or the
    // writer.
    std::lock_guard lock(m_recordMutex);
    m_record->AddPrinter(access, outcome, facts);
    m_results.push_back(RunResultOf(outcome));
}

void StationEngine::Record(std::int32_t result) {
    std::lock_guard lock(m_recordMutex);
    m_results.push_back(result);
}

// The step runs with m_mutex held, so it must be short and must not call Change itself.
void StationEngine::Change(std::size_t index, bool now,
                           const std::function<void(PrinterState&)>& step) {
    {
        std::lock_guard lock(m_mutex);
        step(m_states[index]);
        m_changed[index] = true;
        // Combined with the old value: progress arriving after an event must not cancel the
        // event's urgency.
        m_urgent = m_urgent || now;
    }
    if (now) m_wake.notify_all();
}

// Writes the changed printers' lines: at once after an event, every
// kProgressInterval for progress alone. Writing happens outside the lock, so
// a tool that reads slowly holds up no worker.
void StationEngine::WriterLoop() {
    bool heard = true;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A timeout counts as a wake-up too; that is how changes of progress alone get written.
        m_wake.wait_for(lock, kProgressInterval, [this] { return m_urgent || m_finished; });
        m_urgent = false;
        // Taken under the same lock as the lines below, so the pass that sees the end also
        // collects the last changes.
        const bool finished = m_finished;
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < m_states.size(); ++i) {
            if (!m_changed[i]) continue;
            m_changed[i] = false;
            // Changes since the last pass merge into one line with the latest state; intermediate
            // values are not told.
            lines.push_back(StateLine(i, m_states[i]));
        }
        lock.unlock();
        // After the first failed write nothing more is written, but the loop keeps running and the
        // updates go on without a listener.
        for (const std::string& line : lines) heard = heard && m_write(line);
        lock.lock();
        if (finished) return;
    }
}

// One JSON object without line breaks, its keys in the order set here. The index is the printer's
// place in the names given to the engine.
std::string StateLine(std::size_t index, const PrinterState& state) {
    nlohmann::ordered_json line;
    line["printer"] = index;
    line["sent"] = state.sent;
    line["total"] = state.total;
    line["outcome"] = state.outcome;
    line["result"] = state.result;
    // In hex because the reason may hold bytes that are not valid UTF-8, on which dump() would
    // throw.
    line["reasonHex"] = Hex(state.reason);
    line["versionBefore"] = state.versionBefore;
    line["firmwareVersion"] = state.firmwareVersion;
    line["firmwareSha256"] = state.firmwareSha256;
    line["started"] = state.started;
    line["dataStarted"] = state.dataStarted;
    line["dataEnded"] = state.dataEnded;
    line["ended"] = state.ended;
    return line.dump();
}

}  // namespace station
