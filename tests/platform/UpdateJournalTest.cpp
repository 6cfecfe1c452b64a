// SPDX-License-Identifier: MIT
// The journal writer as a test sees it through its sockets: the journal's
// native protocol, the syslog line where the journal cannot be reached, and
// a socket named in a folder others may write, which is never used.

#include "platform/UpdateJournal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/DatagramCollector.h"

namespace {

using packagetest::DatagramCollector;

const platform::JournalEntry kEntry{
    {"USBREFIRM_SERIAL", "SN 1"}, {"USBREFIRM_NOTE", "two\nlines"}, {"MESSAGE", "done"}};

TEST(UpdateJournal, SendsTheJournalsNativeProtocol) {
    DatagramCollector journal(platform::kJournalSocketVariable);
    platform::SystemJournal().Record(kEntry);

    const auto datagrams = journal.Take();
    ASSERT_EQ(datagrams.size(), 1u);
    // A value with a line end goes as its name, a line end, its length in
    // 64 bits little endian, the value and a line end.
    const std::string note =
        std::string("USBREFIRM_NOTE\n") + '\x09' + std::string(7, '\0') + "two\nlines\n";
    EXPECT_EQ(datagrams[0], "USBREFIRM_SERIAL=SN 1\n" + note +
                                "MESSAGE=done\nPRIORITY=6\nSYSLOG_IDENTIFIER=usbrefirm\n");
}

// Where no journal takes the entry it becomes one syslog line: the socket
// named is not there, or it is not taken, being named by a relative path or
// in a folder that others may write (where anyone could plant one).
TEST(UpdateJournal, FallsBackToSyslogWhereTheJournalCannotBeTaken) {
    if (std::filesystem::exists("/run/systemd/journal/socket")) {
        GTEST_SKIP() << "a journal runs here: it would take the entries";
    }
    packagetest::ScratchDir scratch;
    const std::filesystem::path shared = scratch.Path() / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    DatagramCollector syslog(platform::kSyslogSocketVariable);
    enum class Named { Missing, Relative, SharedFolder };
    for (const Named named : {Named::Missing, Named::Relative, Named::SharedFolder}) {
        SCOPED_TRACE(static_cast<int>(named));
        DatagramCollector journal(platform::kJournalSocketVariable,
                                  named == Named::SharedFolder ? shared.string() : "");
        if (named == Named::Missing) {
            const std::string missing = (scratch.Path() / "no-socket").string();
            ::setenv(platform::kJournalSocketVariable, missing.c_str(), 1);
        }
        if (named == Named::Relative) ::setenv(platform::kJournalSocketVariable, "socket", 1);
        platform::SystemJournal().Record(kEntry);

        EXPECT_TRUE(journal.Take().empty());
        const auto lines = syslog.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "<14>usbrefirm[" + std::to_string(::getpid()) +
                                "]: done USBREFIRM_SERIAL=SN 1 USBREFIRM_NOTE=two\\x0alines");
    }
}

}  // namespace
