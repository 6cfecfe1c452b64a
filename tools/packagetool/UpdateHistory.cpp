// SPDX-License-Identifier: MIT
#include "tools/packagetool/UpdateHistory.h"

#include <systemd/sd-journal.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/UpdateJournal.h"

namespace packagetool {
namespace {

// Reads the updater's entries out of the systemd journal and turns each into a HistoryEntry.
// ReadUpdateHistory opens the journal, sets the matches, seeks to the start point and then steps
// through the entries, with ReadEntry copying out the fields of the one it stands on. The
// sd-journal calls report failure as a negative number, so one result variable carries the state
// from step to step and a failure skips what follows. Journal holds the handle and closes it on
// every way out.
constexpr std::string_view kFieldPrefix = "USBREFIRM_";

// The sign is flipped because sd-journal returns negated errno values: -2 becomes 2, the text for
// ENOENT.
std::string ErrorText(int negativeErrno) { return std::strerror(-negativeErrno); }

class Journal {
public:
    ~Journal() {
        if (m_journal != nullptr) sd_journal_close(m_journal);
    }
    int Open(const std::string& directory) {
        return directory.empty() ? sd_journal_open(&m_journal, SD_JOURNAL_LOCAL_ONLY)
                                 : sd_journal_open_directory(&m_journal, directory.c_str(), 0);
    }
    sd_journal* Get() const { return m_journal; }

private:
    sd_journal* m_journal = nullptr;
};

int AddMatch(sd_journal* journal, const std::string& match) {
    return sd_journal_add_match(journal, match.data(), match.size());
}

// A printer's entries (of one serial number, when asked), or a run's.
int AddMatches(sd_journal* journal, const HistoryQuery& query) {
    int result = AddMatch(journal, std::string("MESSAGE_ID=") + platform::kPrinterMessageId);
    // Matches on different fields must both hold, so a serial number narrows the printer entries.
    // The return below then leaves out the runs' entries.
    if (result >= 0 && !query.serial.empty()) {
        result = AddMatch(journal, "USBREFIRM_SERIAL=" + query.serial);
    }
    if (result < 0 || !query.serial.empty()) return result;
    // What is added after the disjunction is an alternative to what came before: a printer's entry
    // or a run's.
    result = sd_journal_add_disjunction(journal);
    if (result >= 0) {
        result = AddMatch(journal, std::string("MESSAGE_ID=") + platform::kRunMessageId);
    }
    return result;
}

HistoryEntry ReadEntry(sd_journal* journal) {
    HistoryEntry entry;
    sd_journal_get_realtime_usec(journal, &entry.realtimeUsec);
    const void* data = nullptr;
    std::size_t length = 0;
    SD_JOURNAL_FOREACH_DATA(journal, data, length) {
        const std::string_view field(static_cast<const char*>(data), length);
        // Only the first '=' separates name and value, so a value may itself contain '='.
        const std::size_t equals = field.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = field.substr(0, equals);
        const std::string_view value = field.substr(equals + 1);
        if (name == "MESSAGE_ID") entry.run = value == platform::kRunMessageId;
        // The journal's data is valid only until the next read, so name and value are copied into
        // strings here.
        if (name.starts_with(kFieldPrefix)) entry.fields.emplace_back(name, value);
    }
    return entry;
}

}  // namespace

// The first field of that name wins if the journal holds several. An empty value and a missing
// field look the same to the caller.
std::string HistoryEntry::Field(const std::string& name) const {
    for (const auto& [fieldName, value] : fields) {
        if (fieldName == name) return value;
    }
    return "";
}

std::string ReadUpdateHistory(const HistoryQuery& query, std::vector<HistoryEntry>& entries) {
    Journal journal;
    int result = journal.Open(query.directory);
    if (result < 0) {
        return "cannot open the " +
               (query.directory.empty() ? std::string("system journal")
                                        : "journal files in " + query.directory) +
               ": " + ErrorText(result);
    }
    sd_journal* reader = journal.Get();
    // Fields of entries written by journal-remote or older versions may be large.
    sd_journal_set_data_threshold(reader, 0);
    result = AddMatches(reader, query);
    if (result >= 0) {
        result = query.sinceUsec ? sd_journal_seek_realtime_usec(reader, *query.sinceUsec)
                                 : sd_journal_seek_head(reader);
    }
    // After a seek no entry is current until sd_journal_next is called. It gives 1 for an entry, 0
    // at the end and a negative number on failure; entries already appended stay in the vector
    // then.
    while (result >= 0 && (result = sd_journal_next(reader)) > 0) {
        HistoryEntry entry = ReadEntry(reader);
        // The seek only picks a starting position, so each entry's own time is still held against
        // the bound. An entry exactly at sinceUsec is kept.
        if (query.sinceUsec && entry.realtimeUsec < *query.sinceUsec) continue;
        entries.push_back(std::move(entry));
    }
    if (result < 0) return "reading the journal failed: " + ErrorText(result);
    return "";
}

}  // namespace packagetool
