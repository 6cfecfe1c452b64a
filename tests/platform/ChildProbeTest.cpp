// A check that may abort runs in a child process: its outcome, never the
// abort, reaches the caller, and the child's output is discarded.

#include "platform/ChildProbe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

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
        EXPECT_EQ(platform::SucceedsInChildProcess(row.check), row.expected);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

}  // namespace
