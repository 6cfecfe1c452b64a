// SPDX-License-Identifier: MIT
#include "app/RunStarters.h"

#include "app/CUSBRefirmDlg.h"
#include "app/HiddenRun.h"
#include "app/WindowRunDisplay.h"
#include "config/CConfig.h"
#include "run/InteractiveRun.h"

void StartWindowRun(CUSBRefirmDlg& dialog, std::int32_t guiLevel) {
    if (guiLevel == CConfig::kGuiLevelNoWindow) {
        dialog.StartThread([&dialog] { RunHiddenUpdate(&dialog); });
        return;
    }
    // The display is created on the calling thread, before the worker starts, and the capture
    // shares its ownership so that it outlives the run.
    dialog.StartThread(
        [display = WindowRunDisplay::Create(dialog)] { RunInteractiveUpdate(*display); });
}
