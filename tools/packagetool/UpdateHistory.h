// SPDX-License-Identifier: MIT
#pragma once
// The updater's entries read back from the system journal (sd-journal), or
// from the journal files in one folder: a support engineer's view of which
// firmware went to which printer.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace packagetool {

struct HistoryEntry {
    std::uint64_t realtimeUsec = 0;  // when the journal received it
    bool run = false;                // a run's entry, else a printer's
    // The updater's own fields (USBREFIRM_*) in the order the journal gives them.
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of a field, "" when the entry has none.
    std::string Field(const std::string& name) const;
};

struct HistoryQuery {
    std::string directory;                   // "" for the system journal
    std::string serial;                      // "" for every printer (and the runs' entries)
    std::optional<std::uint64_t> sinceUsec;  // entries from then on
};

// Reads the entries, oldest first. Returns "" or what failed (the journal
// could not be opened or read).
std::string ReadUpdateHistory(const HistoryQuery& query, std::vector<HistoryEntry>& entries);

}  // namespace packagetool
