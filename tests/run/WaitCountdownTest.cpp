// SPDX-License-Identifier: MIT
// The wait after an update, on its own thread as the interactive run starts
// it, driving the real main window while the GUI thread serves events. Bar
// positions and the pauses between them are recorded, so nothing here
// depends on timing and no test sleeps.

#include <QProgressBar>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/CUSBRefirmDlg.h"
#include "app/WindowRunDisplay.h"
#include "res/DialogTemplate.h"
#include "run/WaitCountdown.h"
#include "tests/app/WindowTestSupport.h"

namespace {

struct CountdownCase {
    const char* name;
    std::int32_t seconds;
    std::vector<int> positions;  // as recorded from the bar, in order
};

// The bar starts at position 0, so setting 0 again records nothing.
const CountdownCase kCountdownCases[] = {
    {"no wait", 0, {}},
    {"negative wait makes no step", -3, {}},
    {"two seconds", 2, {1, 2}},
};

WaitCountdownParams s_params;  // one record, filled before the thread starts

TEST(WaitCountdown, StepsTheBarThenHidesItEnablesExitAndShowsTheClosingText) {
    windowtest::LocaleGuard locale("C");
    windowtest::PackageDir package(windowtest::MakeIni(
        "GUILEVEL=0", "ERR12_EN=Update completed.\r\nERR18_EN=Press Exit.\r\n"));
    for (const CountdownCase& c : kCountdownCases) {
        SCOPED_TRACE(c.name);
        CUSBRefirmDlg dialog;
        auto* bar = qobject_cast<QProgressBar*>(dialog.Control(res::kIdProgress));
        ASSERT_NE(bar, nullptr);
        std::vector<int> positions;
        QObject::connect(bar, &QProgressBar::valueChanged,
                         [&positions](int value) { positions.push_back(value); });
        // The run's waiting display, with Exit shown but disabled.
        dialog.ShowProgressDisplay();
        dialog.ShowStatusText(CUSBRefirmDlg::LayoutBelowProgress, "Restarting");
        dialog.EnableControl(res::kIdOk, false);

        const auto display = WindowRunDisplay::Create(dialog);
        s_params = WaitCountdownParams{display.get(), c.seconds};
        std::atomic<bool> finished{false};
        int returned = -1;
        std::vector<std::chrono::milliseconds> pauses;
        dialog.AdoptThread(std::thread([&] {
            returned = WaitCountdown(
                &s_params, [&](std::chrono::milliseconds pause) { pauses.push_back(pause); });
            finished = true;
        }));
        windowtest::ProcessEventsUntil([&] { return finished.load(); });

        EXPECT_EQ(returned, 0);
        EXPECT_EQ(positions, c.positions);
        // One whole second before every step.
        EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(c.positions.size(),
                                                                 std::chrono::seconds(1)));
        EXPECT_EQ(bar->maximum(), std::max(c.seconds, 0));
        EXPECT_TRUE(bar->isHidden());
        EXPECT_TRUE(dialog.Control(res::kIdOk)->isEnabled());
        EXPECT_EQ(windowtest::TextOf(dialog.Control(res::kIdStatusText)),
                  "Update completed.\nPress Exit.");
        EXPECT_FALSE(dialog.Control(res::kIdStatusText)->isHidden());
        EXPECT_EQ(dialog.CurrentStatusIcon(), CUSBRefirmDlg::StatusIcon::Information);
    }
}

TEST(WaitCountdown, MissingMessagesLeaveTheLineFeed) {
    windowtest::LocaleGuard locale("C");
    windowtest::PackageDir package(windowtest::MakeIni("GUILEVEL=0"));
    CUSBRefirmDlg dialog;
    const auto display = WindowRunDisplay::Create(dialog);
    s_params = WaitCountdownParams{display.get(), 0};
    std::atomic<bool> finished{false};
    dialog.AdoptThread(std::thread([&] {
        WaitCountdown(&s_params);
        finished = true;
    }));
    windowtest::ProcessEventsUntil([&] { return finished.load(); });
    EXPECT_EQ(windowtest::TextOf(dialog.Control(res::kIdStatusText)), "\n");
}

}  // namespace
