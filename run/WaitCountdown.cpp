#include "run/WaitCountdown.h"

#include <chrono>
#include <thread>

#include "app/CUSBRefirmDlg.h"
#include "config/CConfig.h"
#include "config/Codes.h"
#include "res/DialogTemplate.h"

int WaitCountdown(WaitCountdownParams* params) {
    CUSBRefirmDlg& dialog = *params->dialog;
    const std::int32_t seconds = params->seconds;

    dialog.SetProgressRange(0, seconds);
    dialog.SetProgressPosition(0);
    for (std::int32_t i = 1; i <= seconds; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        dialog.SetProgressPosition(i);
    }
    dialog.ShowControl(res::kIdProgress, false);
    // The worker already showed Exit; the wait only makes it usable.
    dialog.EnableControl(res::kIdOk, true);

    // Messages only: this configuration is never loaded.
    const CConfig config;
    dialog.SetControlText(res::kIdStatusText, config.GetMessageText(msg::kCompleted) + "\n" +
                                                  config.GetMessageText(msg::kClosingLine));
    return 0;
}
