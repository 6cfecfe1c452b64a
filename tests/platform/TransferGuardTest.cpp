// Signals that end the program are held while a transfer guard lives and act
// when the last guard ends; outside guards they do what they did before.

#include "platform/TransferGuard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

using TransferGuardDeathTest = ::testing::Test;

TEST(TransferGuardDeathTest, HeldSignalEndsTheProgramWhenTheLastGuardEnds) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        const auto transfer = [number] {
            std::optional<platform::TransferGuard> outer;
            outer.emplace();
            {
                const platform::TransferGuard inner;
                std::raise(number);
                std::fputs("held\n", stderr);
            }
            std::fputs("still held\n", stderr);
            outer.reset();
            std::fputs("not reached\n", stderr);
        };
        EXPECT_EXIT(transfer(), ::testing::KilledBySignal(number), "^held\nstill held\n$");
    }
}

// A signal the program ignores (nohup) stays ignored.
TEST(TransferGuardDeathTest, IgnoredSignalStaysIgnored) {
    const auto transfer = [] {
        std::signal(SIGHUP, SIG_IGN);
        {
            const platform::TransferGuard guard;
            std::raise(SIGHUP);
        }
        std::raise(SIGHUP);
        std::fputs("survived\n", stderr);
        std::exit(0);
    };
    EXPECT_EXIT(transfer(), ::testing::ExitedWithCode(0), "^survived\n$");
}

TEST(TransferGuardDeathTest, OutsideAGuardTheSignalActsAtOnce) {
    const auto afterTransfer = [] {
        { const platform::TransferGuard guard; }
        std::raise(SIGTERM);
        std::fputs("not reached\n", stderr);
    };
    EXPECT_EXIT(afterTransfer(), ::testing::KilledBySignal(SIGTERM), "^$");
}

}  // namespace
