// SPDX-License-Identifier: MIT
#include "tools/packagetool/StationView.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tools/packagetool/JsonText.h"
#include "tools/packagetool/ToolOutput.h"

namespace packagetool {
namespace {

using Clock = StationReport::Clock;

// The cells between the brackets; with them the bar is 22 characters wide.
constexpr std::size_t kBarWidth = 20;
// The longest pause between two redraws; Stop wakes the thread earlier.
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

// A default time point stands for an event that has not happened. An unset start or an end before
// the start gives 0, so a phase that never began or has not finished does not show a huge or
// negative time.
double Seconds(Clock::time_point from, Clock::time_point to) {
    if (from == Clock::time_point{} || to < from) return 0.0;
    return std::chrono::duration<double>(to - from).count();
}

// The data's rate so far, or over the whole transfer once it ended.
double BytesPerSecond(const StationReport& report) {
    const Clock::time_point end =
        report.dataEnded != Clock::time_point{} ? report.dataEnded : Clock::now();
    const double seconds = Seconds(report.dataStarted, end);
    // No time has passed before the first data, so this also avoids a division by zero.
    return seconds > 0.0 ? report.sent / seconds : 0.0;
}

std::string RateText(double bytesPerSecond) {
    char text[32];
    // Both formats give ten characters up to 999.9 MB/s, the width LiveLine leaves blank before
    // the transfer, so the columns stay in line. 1500000 becomes "  1.5 MB/s" and 250000 becomes "
    // 250 kB/s".
    if (bytesPerSecond >= 1e6) {
        std::snprintf(text, sizeof text, "%5.1f MB/s", bytesPerSecond / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%5.0f kB/s", bytesPerSecond / 1e3);
    }
    return text;
}

std::string Bar(const StationReport& report) {
    // A total of 0 gives an empty bar instead of a division by zero. sent must not exceed total,
    // because the unsigned subtraction for the dashes would wrap. 50 of 200 bytes fill 5 of the 20
    // cells.
    const std::size_t filled =
        report.total == 0
            ? 0
            : static_cast<std::size_t>(static_cast<double>(report.sent) / report.total * kBarWidth);
    return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
}

std::string Padded(const std::string& text, std::size_t width) {
    // The comparison keeps the unsigned difference from wrapping; text wider than the column is
    // left whole, not cut.
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string StateText(const StationReport& report, const ToolOutput& output) {
    switch (report.state) {
        case StationState::Sending: {
            // The ull suffix makes the product at least 64 bits wide, so large transfers do not
            // overflow it. The division rounds down: 999 of 1000 bytes is 99%, and 100% appears
            // only when everything is sent.
            const unsigned percent = report.total == 0 ? 0 : report.sent * 100ull / report.total;
            return "sending " + std::to_string(percent) + "%";
        }
        case StationState::Done:
            // The firmware version tells the two kinds of done apart: it is empty for a printer
            // that needed no update.
            if (!report.firmwareVersion.empty()) {
                return output.PaintOut(Colour::Green, "done") + " " + report.versionBefore +
                       " -> " + report.firmwareVersion;
            }
            return output.PaintOut(Colour::Green, "done") + " (nothing to do)";
        case StationState::Failed:
            return output.PaintOut(Colour::Red, "failed") + ": " + report.reason;
        default:
            return StateName(report.state);
    }
}

bool HasEnded(const StationReport& report) {
    return report.state == StationState::Done || report.state == StationState::Failed;
}

Json ReportJson(const StationReport& report) {
    Json object;
    PutText(object, "node", report.target.node);
    PutText(object, "serial", report.target.serial);
    object["state"] = StateName(report.state);
    // A report that never received an outcome is written as "not-found", so the field is not left
    // empty.
    object["outcome"] = report.outcome.empty() ? "not-found" : report.outcome;
    object["result"] = report.result;
    PutTextOrNull(object, "reason", report.reason);
    PutTextOrNull(object, "versionBefore", report.versionBefore);
    PutTextOrNull(object, "firmwareVersion", report.firmwareVersion);
    PutTextOrNull(object, "firmwareSha256", report.firmwareSha256);
    object["bytesSent"] = report.sent;
    object["bytesTotal"] = report.total;
    Json timings;
    // The check lasts until data starts to flow. For a printer that was sent none it runs to the
    // end of the report instead, and dataSeconds is then 0.
    timings["checkSeconds"] =
        Seconds(report.started,
                report.dataStarted != Clock::time_point{} ? report.dataStarted : report.ended);
    timings["dataSeconds"] = Seconds(report.dataStarted, report.dataEnded);
    timings["restartSeconds"] = Seconds(report.dataEnded, report.ended);
    timings["totalSeconds"] = Seconds(report.started, report.ended);
    object["timings"] = timings;
    return object;
}

}  // namespace

// The thread may enter Loop before the constructor returns. Members are initialised in the order
// of their declaration, so m_thread must be declared after everything Loop and Draw use.
LiveView::LiveView(const ToolOutput& output, const UpdateStation& station)
    : m_output(output), m_station(station), m_thread([this] { Loop(); }) {}

// Destroying a std::thread that is still joinable ends the program, so the join in Stop has to
// happen on this path too.
LiveView::~LiveView() { Stop(); }

// Can be called again, as the destructor does after an explicit call: the thread is then no longer
// joinable and the join is skipped.
void LiveView::Stop() {
    {
        // Setting the flag under the mutex keeps Loop from missing it between testing the
        // condition and going to sleep. The lock must be released again before the join, since
        // Loop needs it to finish.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void LiveView::Loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Drawing comes before the stop test. The flag can change only while Loop does not hold
        // the lock, so at least one more picture follows it and the last one shows the final
        // states.
        Draw();
        if (m_stopping) return;
        // The wait releases the lock while it sleeps, which is what lets Stop set the flag; the
        // predicate ignores wake-ups without cause.
        m_wake.wait_for(lock, kRedrawInterval, [this] { return m_stopping; });
    }
}

// Moves back over the lines drawn last and draws every line again.
void LiveView::Draw() {
    // One snapshot serves both the column widths and the lines, so they agree even while the
    // station goes on working.
    const std::vector<StationReport> reports = m_station.Snapshot();
    std::size_t nodeWidth = 0;
    std::size_t serialWidth = 0;
    for (const StationReport& report : reports) {
        nodeWidth = std::max(nodeWidth, report.target.node.size());
        serialWidth = std::max(serialWidth, report.target.serial.size());
    }
    std::string screen;
    // Every line ends in a line break, so the cursor rests below the last one and must go up by
    // the number drawn. The first picture has nothing above it to go back over.
    if (m_linesDrawn > 0) screen += "\x1b[" + std::to_string(m_linesDrawn) + "A";
    for (const StationReport& report : reports) {
        // The line is cleared before it is written, or the end of a longer earlier text would stay
        // visible.
        screen += "\r\x1b[2K" + LiveLine(report, nodeWidth, serialWidth, m_output) + "\n";
    }
    m_output.Out() << screen << std::flush;
    // The next Draw goes up by this count, so other output to the terminal in between would make
    // it land on the wrong line.
    m_linesDrawn = reports.size();
}

std::string LiveLine(const StationReport& report, std::size_t nodeWidth, std::size_t serialWidth,
                     const ToolOutput& output) {
    // Until data flows there is no rate, and blanks keep its place in the row.
    const bool moved = report.dataStarted != Clock::time_point{};
    return Padded(report.target.node, nodeWidth) + "  " +
           Padded(report.target.serial.empty() ? "-" : report.target.serial, serialWidth) + "  " +
           Bar(report) + "  " + (moved ? RateText(BytesPerSecond(report)) : std::string(10, ' ')) +
           "  " + StateText(report, output);
}

// One record of six fields separated by tabs, without padding or a progress bar. The versions and
// the reason are "-" when empty.
std::string PlainLine(const StationReport& report) {
    return report.target.node + "\t" + report.target.serial + "\t" + StateName(report.state) +
           "\t" + (report.versionBefore.empty() ? "-" : report.versionBefore) + "\t" +
           (report.firmwareVersion.empty() ? "-" : report.firmwareVersion) + "\t" +
           (report.reason.empty() ? "-" : report.reason);
}

// Each report falls into exactly one count, and one that has not ended counts as failed. One
// updated printer, one done with another outcome and one still sending, with exit status 1, give
// "3 printers: 1 updated, 1 needed nothing, 1 failed; exit status 1."
std::string SummaryLine(const std::vector<StationReport>& reports, int exitStatus) {
    std::size_t updated = 0;
    std::size_t unchanged = 0;
    std::size_t failed = 0;
    for (const StationReport& report : reports) {
        if (report.state == StationState::Failed || !HasEnded(report)) {
            ++failed;
        } else if (report.outcome == "updated") {
            ++updated;
        } else {
            ++unchanged;
        }
    }
    std::string line = std::to_string(reports.size()) +
                       (reports.size() == 1 ? " printer: " : " printers: ") +
                       std::to_string(updated) + " updated, ";
    if (unchanged > 0) line += std::to_string(unchanged) + " needed nothing, ";
    return line + std::to_string(failed) + " failed; exit status " + std::to_string(exitStatus) +
           ".";
}

void PrintStationJson(const std::string& packageDir, const std::string& model,
                      const std::vector<StationReport>& reports, int exitStatus,
                      double elapsedSeconds, const StationFailure& failure, std::ostream& out) {
    Json document;
    document["format"] = kJsonFormat;
    PutText(document, "package", packageDir);
    PutTextOrNull(document, "model", model);
    document["status"] = exitStatus;
    document["elapsedSeconds"] = elapsedSeconds;
    // Set up as an array beforehand, so that a run without printers writes an empty list and does
    // not lack the key.
    document["printers"] = Json::array();
    for (const StationReport& report : reports) document["printers"].push_back(ReportJson(report));
    // A null code means the run as a whole had no failure. The error key is written either way, as
    // null or as an object; failures of single printers are in their own entries.
    if (failure.code == nullptr) {
        document["error"] = nullptr;
    } else {
        Json error;
        error["code"] = failure.code;
        PutText(error, "message", failure.message);
        document["error"] = error;
    }
    PrintJson(document, out);
}

}  // namespace packagetool
