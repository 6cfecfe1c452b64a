// SPDX-License-Identifier: MIT
#pragma once
// What usbrefirm-tool update shows: on a terminal one live line per printer,
// redrawn in place, and a summary; in a pipe one plain line per printer as it
// ends; with --json one document at the end.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/packagetool/UpdateStation.h"

namespace packagetool {

class ToolOutput;

// The live lines of a terminal, redrawn a few times a second from the
// station's reports until Stop.
class LiveView {
public:
    LiveView(const ToolOutput& output, const UpdateStation& station);
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // Draws the final state once more and ends the redrawing.
    void Stop();

private:
    void Loop();
    void Draw();

    const ToolOutput& m_output;
    const UpdateStation& m_station;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::size_t m_linesDrawn = 0;
    std::thread m_thread;
};

// One printer's live line: node, serial, bar, bytes/s and state; the node and
// serial padded to the widths given.
std::string LiveLine(const StationReport& report, std::size_t nodeWidth, std::size_t serialWidth,
                     const ToolOutput& output);
// One printer's line in a pipe, as it ends: node, serial, state, version
// before, firmware version and reason, separated by tabs.
std::string PlainLine(const StationReport& report);
// "8 printers: 6 updated, 2 failed; exit status 4."
std::string SummaryLine(const std::vector<StationReport>& reports, int exitStatus);
// Why no printer was updated: a stable code and the message.
struct StationFailure {
    const char* code = nullptr;  // nullptr: the station ran
    std::string message;
};

// The --json document.
void PrintStationJson(const std::string& packageDir, const std::string& model,
                      const std::vector<StationReport>& reports, int exitStatus,
                      double elapsedSeconds, const StationFailure& failure, std::ostream& out);

}  // namespace packagetool
