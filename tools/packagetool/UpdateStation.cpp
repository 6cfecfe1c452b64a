// SPDX-License-Identifier: MIT
#include "tools/packagetool/UpdateStation.h"

#include <algorithm>
#include <array>
#include <thread>

#include "config/CConfig.h"
#include "config/Codes.h"
#include "config/MessageFormat.h"
#include "printer/CUSBaccess.h"

namespace packagetool {
namespace {

using Clock = StationReport::Clock;

// Sleeps for the package's restart time; a negative time waits 0 seconds.
void WaitForRestart(std::int32_t seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

// Makes the printer of the device name the current one of a fresh search.
bool SelectPrinter(CUSBaccess& access, const std::string& name) {
    for (std::int32_t i = 0; i < access.GetPrinterCount(); ++i) {
        if (access.DeviceNames()[static_cast<std::size_t>(i)] == name) return true;
        access.NextPrinter();
    }
    return false;
}

std::string FailureReason(PrinterOutcome outcome, const StationReport& report) {
    switch (outcome) {
        case PrinterOutcome::StatusFailed:
            return "no reply to the status command";
        case PrinterOutcome::NotReady:
            return "the printer is not ready";
        case PrinterOutcome::IdentityFailed:
            return "no reply to the identity command";
        case PrinterOutcome::VersionOutside:
            return "version " + report.versionBefore + " is outside every condition";
        case PrinterOutcome::ChoiceCancelled:
            return "the condition for version " + report.versionBefore +
                   " does not offer the file given with --file";
        case PrinterOutcome::LoadFailed:
            return "the firmware file could not be loaded";
        case PrinterOutcome::HeaderFailed:
            return "the header command failed; no data was sent";
        case PrinterOutcome::DataFailed:
            return "the data command failed after " + std::to_string(report.sent) + " of " +
                   std::to_string(report.total) + " bytes";
        case PrinterOutcome::NoConditions:
        case PrinterOutcome::Updated:
            break;
    }
    return {};
}

}  // namespace

// One printer from the search to the end of its restart.
class UpdateStation::Worker : public IProgressSink {
public:
    Worker(UpdateStation& station, std::size_t index) : m_station(station), m_index(index) {}

    void Run() {
        Change([](StationReport& r) {
            r.state = StationState::Checking;
            r.started = Clock::now();
        });
        CConfig config;
        config.Load();
        CUSBaccess access;
        access.ShareFirmwareImages(m_station.m_images);
        const std::string name = m_station.Snapshot()[m_index].target.name;
        if (access.FindPrinters(config.GetDeviceMatchText(), config.GetDriverName()) != 0 ||
            !SelectPrinter(access, name)) {
            Fail(runresult::kCommunicationFailed, "the printer is no longer connected");
            return;
        }
        const PrinterOutcome outcome = UpdatePrinter(config, access, Hooks());
        Finish(config, access, outcome);
    }

    void SetRange(std::uint32_t upper) override {
        Change([upper](StationReport& r) { r.total = upper; });
    }
    void SetPosition(std::uint32_t position) override {
        Change([position](StationReport& r) { r.sent = position; });
    }

private:
    template <typename Step>
    void Change(Step step) {
        std::lock_guard lock(m_station.m_mutex);
        step(m_station.m_reports[m_index]);
    }

    PrinterUpdateHooks Hooks() {
        PrinterUpdateHooks hooks;
        hooks.versionRead = [this](std::uint16_t version) {
            Change([version](StationReport& r) { r.versionBefore = FormatVersionNumber(version); });
        };
        // The file given with --file, checked against the package before any
        // printer was touched.
        if (m_station.m_settings.fileName) {
            hooks.chooseFile = [this](std::int32_t) { return m_station.m_settings.fileName; };
        }
        hooks.transfer.beforeData = [this](std::uint16_t version) {
            Change([version](StationReport& r) {
                r.state = StationState::Sending;
                r.firmwareVersion = FormatVersionNumber(version);
                r.dataStarted = Clock::now();
            });
        };
        hooks.transfer.progress = this;
        return hooks;
    }

    void Finish(const CConfig& config, const CUSBaccess& access, PrinterOutcome outcome) {
        const std::string sha256 = FirmwareSha256(access);
        Change([&](StationReport& r) {
            r.outcome = outcome;
            r.result = RunResultOf(outcome);
            r.firmwareSha256 = sha256;
            if (r.dataStarted != Clock::time_point{}) r.dataEnded = Clock::now();
            r.reason = access.GetRefusalNotice().empty() ? FailureReason(outcome, r)
                                                         : access.GetRefusalNotice();
        });
        if (outcome == PrinterOutcome::Updated) {
            Change([](StationReport& r) { r.state = StationState::Restarting; });
            WaitForRestart(config.ReadWaitSeconds());
        }
        const bool failed = RunResultOf(outcome) != runresult::kSuccess;
        Change([failed](StationReport& r) {
            r.state = failed ? StationState::Failed : StationState::Done;
            r.ended = Clock::now();
        });
    }

    // SHA-256 of the firmware file the printer was sent, its header and data:
    // computed once for each image the printers share.
    std::string FirmwareSha256(const CUSBaccess& access) {
        if (!access.HasFirmwareData()) return {};
        const std::uint8_t* key = access.FirmwareData().data();
        std::lock_guard lock(m_station.m_shaMutex);
        std::string& sha256 = m_station.m_sha256[key];
        if (sha256.empty()) sha256 = access.FirmwareSha256();
        return sha256;
    }

    void Fail(std::int32_t result, std::string reason) {
        Change([&](StationReport& r) {
            r.result = result;
            r.reason = std::move(reason);
            r.state = StationState::Failed;
            r.ended = Clock::now();
        });
    }

    UpdateStation& m_station;
    std::size_t m_index;
};

UpdateStation::UpdateStation(std::vector<StationTarget> targets, StationSettings settings)
    : m_settings(std::move(settings)) {
    for (StationTarget& target : targets) {
        StationReport report;
        report.target = std::move(target);
        m_reports.push_back(std::move(report));
    }
    m_settings.parallel = std::max<std::size_t>(m_settings.parallel, 1);
}

UpdateStation::~UpdateStation() = default;

void UpdateStation::Run(const std::function<void(const StationReport&)>& ended) {
    const std::size_t count = std::min(m_settings.parallel, m_reports.size());
    std::vector<std::thread> workers;
    workers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) workers.emplace_back([&] { WorkerLoop(ended); });
    for (std::thread& worker : workers) worker.join();
}

// Takes the next printer nobody has taken until none is left.
void UpdateStation::WorkerLoop(const std::function<void(const StationReport&)>& ended) {
    for (std::size_t index = m_next++; index < m_reports.size(); index = m_next++) {
        Worker(*this, index).Run();
        if (ended) ended(Snapshot()[index]);
    }
}

std::vector<StationReport> UpdateStation::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_reports;
}

std::int32_t StationExitStatus(const std::vector<StationReport>& reports) {
    constexpr std::array kGravest{runresult::kCommunicationFailed, runresult::kVersionOutside,
                                  runresult::kSearchOrFirmwareFailed, runresult::kCancelled};
    for (const std::int32_t result : kGravest) {
        for (const StationReport& report : reports) {
            if (report.result == result) return result;
        }
    }
    return runresult::kSuccess;
}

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
