// SPDX-License-Identifier: MIT
// usbrefirm-tool history [--json] [--serial SERIAL] [--since TIME] [--directory DIR]

#include <time.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/UpdateJournal.h"
#include "tools/packagetool/JsonText.h"
#include "tools/packagetool/TextTable.h"
#include "tools/packagetool/ToolCommands.h"
#include "tools/packagetool/UpdateHistory.h"

namespace packagetool {
namespace {

// Lists the updater's journal entries as a table or as one JSON document. RunHistory turns the
// options into a HistoryQuery, lets ReadUpdateHistory fill the entries, and passes them to one of
// the two printers. A read error comes back as text: the table is then left out, but the JSON
// document is still printed and carries the error. Either way the error text is also reported and
// decides the exit status.
constexpr int kRead = 0;
constexpr int kUnreadable = 2;

// RunHistory asks for options by these names, so a rename here must be made there and in kHelp as
// well.
constexpr OptionSpec kOptions[] = {
    {"json", "json", 0},
    {"serial", "serial", 's', OptionValue::Required},
    {"since", "since", 'S', OptionValue::Required},
    {"directory", "directory", 'D', OptionValue::Required},
};

constexpr const char* kHelp =
    "usage: usbrefirm-tool history [--json] [--serial SERIAL] [--since TIME]\n"
    "                              [--directory DIR]\n"
    "\n"
    "Lists what the updater recorded in the system journal, oldest first: for\n"
    "each printer of each run its serial number, node, version before, the\n"
    "firmware file sent with its version and SHA-256, and the outcome; for each\n"
    "run its mode and result. Reading the whole system journal needs root or\n"
    "group adm or systemd-journal.\n"
    "  -s, --serial SERIAL  only the printer with this serial number\n"
    "  -S, --since TIME     only entries from TIME on: YYYY-MM-DD, or\n"
    "                       'YYYY-MM-DD HH:MM[:SS]' (local time)\n"
    "  -D, --directory DIR  the journal files in DIR instead of the system\n"
    "                       journal (a copy of /var/log/journal, say)\n"
    "  --json               the same as one JSON document, for scripts\n"
    "  --color[=WHEN]       auto, always or never\n"
    "Exit status: 0 listed (also when there is nothing to list), 2 the journal\n"
    "could not be read, 64 wrong arguments.\n";

// TIME of --since as microseconds since the epoch; nullopt when it is not one.
std::optional<std::uint64_t> ParseSince(const std::string& text) {
    // A format counts only if it uses up the whole text. For 2024-05-01 10:30 the first format
    // fails for want of seconds and the second fits; 2024-05-01x fits none. The fresh tm in each
    // round keeps fields of a failed attempt out of the next, and a date alone means midnight
    // because its time fields stay 0.
    for (const char* format : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d"}) {
        std::tm local{};
        // A negative value lets mktime work out whether summer time applies on that date.
        local.tm_isdst = -1;
        const char* end = strptime(text.c_str(), format, &local);
        if (end == nullptr || *end != '\0') continue;
        const std::time_t seconds = std::mktime(&local);
        // mktime returns -1 on failure, and times before 1970 are negative too. Both are refused,
        // since the unsigned cast below would turn them into a huge time.
        if (seconds < 0) return std::nullopt;
        // Seconds to microseconds: 86400 becomes 86400000000.
        return static_cast<std::uint64_t>(seconds) * 1000000u;
    }
    return std::nullopt;
}

// When the journal received the entry, as the record gives times.
std::string EntryTime(std::uint64_t realtimeUsec) {
    return platform::UtcTimeText(std::chrono::system_clock::time_point(
        std::chrono::microseconds(static_cast<std::int64_t>(realtimeUsec))));
}

// USBREFIRM_VERSION_BEFORE as JSON names it: versionBefore.
std::string JsonName(const std::string& field) {
    std::string name;
    bool upper = false;
    // Drops the first ten characters without comparing them, so the field must begin with the
    // prefix; substr throws on a name shorter than that.
    for (const char c : field.substr(std::string("USBREFIRM_").size())) {
        if (c == '_') {
            upper = true;
            continue;
        }
        // A letter after an underscore is kept as it stands, not raised, so the result relies on
        // upper-case field names. VERSION_BEFORE gives version, then the kept B, then efore.
        name += upper ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        upper = false;
    }
    return name;
}

void PrintJsonHistory(const HistoryQuery& query, const std::vector<HistoryEntry>& entries,
                      const std::string& error, std::ostream& out) {
    Json document;
    document["format"] = kJsonFormat;
    PutTextOrNull(document, "directory", query.directory);
    document["entries"] = Json::array();
    for (const HistoryEntry& entry : entries) {
        Json object;
        object["time"] = EntryTime(entry.realtimeUsec);
        object["kind"] = entry.run ? "run" : "printer";
        // Only fields the entry holds are written, so scripts find an absent one left out rather
        // than null or a dash as in the table.
        for (const auto& [name, value] : entry.fields) PutText(object, JsonName(name), value);
        document["entries"].push_back(object);
    }
    // The error key is present in both cases, null or an object, so scripts can test it without
    // checking that it exists. Entries handed over along with an error are still listed.
    if (error.empty()) {
        document["error"] = nullptr;
    } else {
        Json failure;
        failure["code"] = "journal-unreadable";
        PutText(failure, "message", error);
        document["error"] = failure;
    }
    PrintJson(document, out);
}

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

void PrintTable(const std::vector<HistoryEntry>& entries, const ToolOutput& output) {
    if (entries.empty()) {
        output.Out() << "The journal holds no entry of usbrefirm that matches.\n";
        return;
    }
    TextTable table(
        {"TIME", "RUN", "SERIAL", "NODE", "BEFORE", "FIRMWARE", "SHA-256", "OUTCOME", "RESULT"});
    for (const HistoryEntry& e : entries) {
        // A run entry has no printer of its own, so those columns get dashes and the outcome sums
        // up the run, such as run: 2 of 3 updated.
        if (e.run) {
            table.AddRow({EntryTime(e.realtimeUsec), e.Field("USBREFIRM_MODE"), "-", "-", "-", "-",
                          "-",
                          "run: " + e.Field("USBREFIRM_UPDATED") + " of " +
                              e.Field("USBREFIRM_PRINTERS") + " updated",
                          e.Field("USBREFIRM_RESULT")});
            continue;
        }
        // The cell joins version and file name, such as 1.02 a.bin. The version decides: without
        // one the cell is a dash, even if a file name was recorded.
        std::string firmware = e.Field("USBREFIRM_FIRMWARE_VERSION");
        if (!firmware.empty()) firmware += " " + e.Field("USBREFIRM_FIRMWARE_FILE");
        table.AddRow({EntryTime(e.realtimeUsec), e.Field("USBREFIRM_MODE"),
                      OrDash(e.Field("USBREFIRM_SERIAL")), OrDash(e.Field("USBREFIRM_DEVICE_NODE")),
                      OrDash(e.Field("USBREFIRM_VERSION_BEFORE")), OrDash(firmware),
                      OrDash(e.Field("USBREFIRM_FIRMWARE_SHA256")), e.Field("USBREFIRM_OUTCOME"),
                      e.Field("USBREFIRM_RESULT")});
    }
    table.Print(output);
}

int RunHistory(const ParsedOptions& options, const ToolOutput& output) {
    HistoryQuery query;
    query.directory = options.Value("directory");
    query.serial = options.Value("serial");
    if (options.Has("since")) {
        // Without --since the limit stays unset. A text that does not parse ends the command as a
        // usage error before the journal is read.
        query.sinceUsec = ParseSince(options.Value("since"));
        if (!query.sinceUsec) {
            output.Error("history: --since takes YYYY-MM-DD or 'YYYY-MM-DD HH:MM[:SS]', not '" +
                         options.Value("since") + "'");
            return kExitUsage;
        }
    }
    std::vector<HistoryEntry> entries;
    const std::string error = ReadUpdateHistory(query, entries);
    // JSON is printed even after a failed read, so a script gets a complete document along with
    // exit status 2. An empty list is not a failure and ends with 0.
    if (options.Has("json")) {
        PrintJsonHistory(query, entries, error, output.Out());
    } else if (error.empty()) {
        PrintTable(entries, output);
    }
    if (error.empty()) return kRead;
    output.Error("history: " + error);
    return kUnreadable;
}

}  // namespace

const Command kHistoryCommand{
    "history", "what the updater recorded in the system journal", kHelp, kOptions, 0, 0, RunHistory,
};

}  // namespace packagetool
