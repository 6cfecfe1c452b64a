// SPDX-License-Identifier: MIT
#include "platform/UpdateJournal.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace platform {
namespace {

constexpr char kIdentifier[] = "usbrefirm";
// Where journald takes entries.
constexpr char kJournalSocket[] = "/run/systemd/journal/socket";

// The socket a test gave in variable, or nullptr for the system's own.
const char* PrivateSocket(const char* variable) {
    const char* path = ::secure_getenv(variable);
    if (path == nullptr || path[0] != '/') return nullptr;
    const std::string_view text(path);
    const std::string folder(text.substr(0, std::max<std::size_t>(text.rfind('/'), 1)));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return nullptr;
    }
    return path;
}

// The journal's native protocol: NAME=value lines, and a value that holds a
// line end as NAME, a line end, its length (64 bits, little endian), the value
// and a line end.
std::string NativeDatagram(const JournalEntry& entry) {
    std::string datagram;
    for (const auto& [name, value] : entry) {
        if (value.find('\n') == std::string::npos) {
            datagram += name + "=" + value + "\n";
            continue;
        }
        datagram += name + "\n";
        std::uint64_t length = value.size();
        for (int i = 0; i < 8; ++i, length >>= 8) datagram += static_cast<char>(length & 0xff);
        datagram += value + "\n";
    }
    return datagram;
}

bool SendDatagram(const char* path, const std::string& datagram) {
    sockaddr_un address{};
    if (std::strlen(path) >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Never waits for a reader that is slow.
    const ssize_t sent = ::sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    return sent == static_cast<ssize_t>(datagram.size());
}

// Whether a journal takes entries, so that the fallback to syslog is known
// before anything is sent.
bool JournalRuns() {
    struct stat info {};
    return ::stat(kJournalSocket, &info) == 0 && S_ISSOCK(info.st_mode);
}

// The journal's own socket takes the native protocol, as sd_journal_sendv
// speaks it for entries of this size; written here, the program needs no
// libsystemd (and the five libraries it brings) loaded for every run.
bool SendToJournal(const JournalEntry& entry) {
    if (!JournalRuns()) return false;
    return SendDatagram(kJournalSocket, NativeDatagram(entry));
}

// One syslog line: the message, then the other fields as NAME=value, with
// control characters as \xNN so that one entry stays one line.
std::string SyslogLine(const JournalEntry& entry) {
    std::string message;
    std::string fields;
    for (const auto& [name, value] : entry) {
        if (name == "MESSAGE") {
            message = value;
        } else if (name != "PRIORITY" && name != "SYSLOG_IDENTIFIER") {
            fields += " " + name + "=" + value;
        }
    }
    std::string line;
    for (const char c : message + fields) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            line += "\\x";
            line += kHex[(c >> 4) & 0xf];
            line += kHex[c & 0xf];
        } else {
            line += c;
        }
    }
    return line;
}

void SendToSyslog(const JournalEntry& entry) {
    if (const char* socket = PrivateSocket(kSyslogSocketVariable)) {
        // As syslog(3) puts it: priority (user.info), identifier and process id.
        SendDatagram(socket, "<14>" + std::string(kIdentifier) + "[" + std::to_string(::getpid()) +
                                 "]: " + SyslogLine(entry));
        return;
    }
    // No LOG_CONS: an entry never goes to the console.
    ::openlog(kIdentifier, LOG_PID, LOG_USER);
    ::syslog(LOG_INFO, "%s", SyslogLine(entry).c_str());
    ::closelog();
}

class SystemUpdateJournal final : public IUpdateJournal {
public:
    void Record(const JournalEntry& fields) override {
        JournalEntry entry = fields;
        entry.emplace_back("PRIORITY", std::to_string(LOG_INFO));
        entry.emplace_back("SYSLOG_IDENTIFIER", kIdentifier);
        const char* socket = PrivateSocket(kJournalSocketVariable);
        const bool sent =
            socket != nullptr ? SendDatagram(socket, NativeDatagram(entry)) : SendToJournal(entry);
        if (!sent) SendToSyslog(entry);
    }
};

}  // namespace

IUpdateJournal& SystemJournal() {
    static SystemUpdateJournal journal;
    return journal;
}

}  // namespace platform
