// SPDX-License-Identifier: MIT
// Signals that end the program are held while a transfer guard lives and act
// when the last guard ends; outside guards they do what they did before.

#include "platform/TransferGuard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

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

// Once the program starts to end, no new command reaches a printer; the data
// of a transfer whose header went out still goes, and the ending waits for it
// and learns how it went.
TEST(PrinterWorkGateDeathTest, EndingLetsOnlyTheTransferUnderWayFinish) {
    const auto ending = [] {
        std::optional<platform::TransferGuard> transfer;
        transfer.emplace();
        std::thread closer([] {
            const platform::PrinterWorkAccount account = platform::EndPrinterWork();
            std::fprintf(stderr, "ended after %s: under way %d, complete %d\n",
                         account.lastPrinter.c_str(), account.transferUnderWay,
                         account.lastComplete);
            std::fflush(stderr);
            std::_Exit(0);
        });
        while (platform::EnterPrinterCommand(false)) {
            platform::LeavePrinterCommand();
            std::this_thread::yield();
        }
        std::fputs("query refused\n", stderr);
        if (!platform::EnterPrinterCommand(true)) std::fputs("data refused\n", stderr);
        std::fputs("data sent\n", stderr);
        platform::LeavePrinterCommand();
        platform::NoteTransferEnd("lp0", true);
        transfer.reset();
        closer.join();
    };
    EXPECT_EXIT(ending(), ::testing::ExitedWithCode(0),
                "^query refused\ndata sent\nended after lp0: under way 1, complete 1\n$");
}

// Printers updated at once: a signal held during one transfer lets the other
// transfers under way finish, but no printer gets a new command meanwhile,
// and the program ends when the last transfer has.
TEST(PrinterWorkGateDeathTest, AHeldSignalLetsNoNewCommandStartBesideTransfers) {
    const auto transfers = [] {
        std::optional<platform::TransferGuard> first;
        std::optional<platform::TransferGuard> second;
        first.emplace();
        second.emplace();
        std::raise(SIGTERM);
        if (!platform::EnterPrinterCommand(false)) std::fputs("new command refused\n", stderr);
        if (platform::EnterPrinterCommand(true)) {
            std::fputs("data goes on\n", stderr);
            platform::LeavePrinterCommand();
        }
        first.reset();
        std::fputs("one transfer ended\n", stderr);
        second.reset();
        std::fputs("not reached\n", stderr);
    };
    EXPECT_EXIT(transfers(), ::testing::KilledBySignal(SIGTERM),
                "^new command refused\ndata goes on\none transfer ended\n$");
}
