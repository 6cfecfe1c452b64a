// SPDX-License-Identifier: MIT
// A check that may abort runs in a child process: its outcome, never the
// abort, reaches the caller, and the child's output is discarded. What a
// passing check opened stays open until the caller has made its own.

#include "platform/process/ChildProbe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

int g_afterPassCalls = 0;
void CountAfterPass() { ++g_afterPassCalls; }
int g_meanwhileCalls = 0;
void CountMeanwhile() { ++g_meanwhileCalls; }

TEST(ChildProbeTest, TheChildsOutcomeIsTheAnswer) {
    const struct {
        const char* description;
        bool (*check)();
        bool expected;
    } cases[] = {
        {"passes", [] { return true; }, true},
        {"fails", [] { return false; }, false},
        {"aborts",
         []() -> bool {
             std::fputs("a toolkit's last words\n", stderr);
             std::abort();
         },
         false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.description);
        testing::internal::CaptureStderr();
        g_afterPassCalls = 0;
        g_meanwhileCalls = 0;
        EXPECT_EQ(platform::SucceedsInChildProcess(row.check, CountAfterPass, CountMeanwhile),
                  row.expected);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(g_afterPassCalls, row.expected ? 1 : 0);
        // Work of this process that does not wait for the answer runs either way.
        EXPECT_EQ(g_meanwhileCalls, 1);
    }
}

// The child's hold on a resource stands for its connection to a display
// server: an flock lasts exactly as long as the process that holds its file.
std::string g_lockPath;
int g_lockAttemptError = 0;

bool TryLock() {
    const int fd = ::open(g_lockPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    g_lockAttemptError = locked ? 0 : errno;
    ::close(fd);
    return locked;
}

TEST(ChildProbeTest, APassingChildKeepsWhatItOpenedUntilTheCallerIsDone) {
    g_lockPath = (std::filesystem::path(testing::TempDir()) / "child-probe-hold").string();
    const int created = ::open(g_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(created, 0);
    ::close(created);

    g_lockAttemptError = 0;
    const bool passed = platform::SucceedsInChildProcess(
        [] {
            // Left open on purpose: the child ends without closing it.
            const int fd = ::open(g_lockPath.c_str(), O_RDWR | O_CLOEXEC);
            return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        },
        [] { EXPECT_FALSE(TryLock()) << "the child let go before the caller was done"; });
    EXPECT_TRUE(passed);
    EXPECT_EQ(g_lockAttemptError, EWOULDBLOCK);
    EXPECT_TRUE(TryLock()) << "the child still holds after the call returned";
    std::filesystem::remove(g_lockPath);
}

}  // namespace
