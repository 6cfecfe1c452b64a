// SPDX-License-Identifier: MIT
#include "app/window/RunStarters.h"

#include "app/window/CUSBRefirmDlg.h"
#include "app/window/HiddenRun.h"
#include "app/window/WindowRunDisplay.h"
#include "config/CConfig.h"
#include "run/InteractiveRun.h"

// Starts the run that fits the GUI level on a thread of the dialog: hidden for kGuiLevelNoWindow,
// interactive for any other value.
void StartWindowRun(CUSBRefirmDlg& dialog, std::int32_t guiLevel) {
    if (guiLevel == CConfig::kGuiLevelNoWindow) {
        dialog.StartThread([&dialog] { RunHiddenUpdate(&dialog); });
        return;
    }
    // The display is created here on the calling thread; the closure then keeps it for the run.
    dialog.StartThread(
        [display = WindowRunDisplay::Create(dialog)] { RunInteractiveUpdate(*display); });
}
