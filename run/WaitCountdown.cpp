// SPDX-License-Identifier: MIT
#include "run/WaitCountdown.h"

#include <thread>

#include "config/CConfig.h"
#include "config/Codes.h"
#include "run/RunDisplay.h"

namespace {

constexpr std::chrono::milliseconds kStep{1000};

}  // namespace

int WaitCountdown(WaitCountdownParams* params) {
    return WaitCountdown(
        params, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
}

int WaitCountdown(WaitCountdownParams* params, const CountdownSleep& sleep) {
    IWaitDisplay& dialog = *params->dialog;
    const std::int32_t seconds = params->seconds;

    dialog.SetProgressRange(0, seconds);
    dialog.SetProgressPosition(0);
    for (std::int32_t i = 1; i <= seconds; ++i) {
        sleep(kStep);
        dialog.SetProgressPosition(i);
    }
    dialog.HideProgress();
    // The run already showed Exit; the wait only makes it usable.
    dialog.EnableExit();

    // Messages only: this configuration is never loaded.
    const CConfig config;
    dialog.SetStatusText(config.GetMessageText(msg::kCompleted) + "\n" +
                         config.GetMessageText(msg::kClosingLine));
    return 0;
}
