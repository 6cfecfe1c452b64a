// SPDX-License-Identifier: MIT
#pragma once
// The system's record of what the updater did: entries of named fields handed
// to the system journal (in its native protocol), or to syslog where no
// journal runs. A record never fails the caller: where neither can be reached
// the entry is dropped and the update goes on as before.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// MESSAGE_ID of the updater's entry of one printer, and of a whole run: the
// names by which the updater writes them and usbrefirm-tool history finds them.
inline constexpr char kPrinterMessageId[] = "50fa133ea2bb7802199e0ae5b23adde0";
inline constexpr char kRunMessageId[] = "5a4c91e6cfe2d8417e436d1ab285f1ab";

// A time as the record gives it: UTC in ISO 8601 to the second,
// 2026-01-31T09:05:00Z.
std::string UtcTimeText(std::chrono::system_clock::time_point when);

// One entry: journal field names (upper case letters, digits and '_') with
// their values, which may hold any bytes. MESSAGE is the line journalctl and
// syslog show.
using JournalEntry = std::vector<std::pair<std::string, std::string>>;

class IUpdateJournal {
public:
    virtual ~IUpdateJournal() = default;
    virtual void Record(const JournalEntry& entry) = 0;
};

// The environment variable that sends the entries to a socket of the caller's
// own instead of the system journal, in the journal's native protocol, so a
// test can read them without a running journald. Taken only from a process
// that is not set-user-id (secure_getenv), only as an absolute path whose
// folder belongs to the user and no one else may write.
inline constexpr char kJournalSocketVariable[] = "USBREFIRM_JOURNAL_SOCKET";
// The same for syslog: its lines go to this datagram socket, as syslog(3)
// would send them to /dev/log.
inline constexpr char kSyslogSocketVariable[] = "USBREFIRM_SYSLOG_SOCKET";

// The system journal, or the socket kJournalSocketVariable names; syslog(3)
// (or the socket kSyslogSocketVariable names) when that cannot be reached.
// Entries carry SYSLOG_IDENTIFIER=usbrefirm.
IUpdateJournal& SystemJournal();

}  // namespace platform
