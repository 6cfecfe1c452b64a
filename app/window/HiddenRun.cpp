// SPDX-License-Identifier: MIT
#include "app/window/HiddenRun.h"

#include "app/window/CUSBRefirmDlg.h"
#include "app/window/WindowRunDisplay.h"
#include "config/CConfig.h"
#include "config/Codes.h"
#include "platform/Locale.h"
#include "platform/UpdateJournal.h"
#include "printer/CUSBaccess.h"
#include "res/DialogTemplate.h"
#include "run/UnattendedRun.h"

namespace {

// The main window turned into a closing message, in pixels: the status text
// above an OK button, centred on the desktop.
void ShowClosingMessage(CUSBRefirmDlg& dialog, const std::string& text) {
    // The dialog is still hidden from the start of the run, so the controls are rearranged unseen
    // and the window is shown last, already complete.
    dialog.ShowControl(res::kIdStatusIcon, false);
    // The size includes the frame, while the control positions below count from inside it. The
    // text ends at y = 10 + 50 = 60, exactly where the button starts.
    dialog.SetWindowRect(0, 0, 200, 125);
    dialog.MoveControl(res::kIdStatusText, 20, 10, 160, 50);
    dialog.MoveControl(res::kIdOk, 60, 60, 70, 25);
    dialog.ShowControl(res::kIdDetail, false);
    dialog.ShowControl(res::kIdProgress, false);
    dialog.SetControlText(res::kIdOk, "OK");
    // Needs the final size, so it comes after SetWindowRect, whose 0, 0 position it replaces.
    dialog.CentreOnDesktop();
    dialog.SetControlText(res::kIdStatusText, text);
    dialog.ShowMainWindow(true);
}

// The hooks hold references to the dialog and the counter, so both must outlive the run; the
// counter lives in RunHiddenUpdate's frame.
UnattendedRunHooks HiddenRunHooks(CUSBRefirmDlg& dialog, std::int32_t& updatedCount) {
    UnattendedRunHooks hooks;
    hooks.chooseFile = [&dialog](std::int32_t condition) {
        return ChooseFirmwareFileInWindow(dialog, platform::IsJapaneseSystem(), condition);
    };
    // Counts first, then publishes: the first updated printer sets the window's count to 1, and
    // from then on ShowErrorStatus picks the warning icon instead of the error icon.
    hooks.printerUpdated = [&dialog, &updatedCount] { dialog.SetUpdatedCount(++updatedCount); };
    return hooks;
}

}  // namespace

std::int32_t RunHiddenUpdate(CUSBRefirmDlg* dialog, CUSBaccess& access,
                             platform::IUpdateJournal* journal) {
    CConfig config;
    dialog->ShowMainWindow(false);
    std::int32_t updatedCount = 0;
    dialog->SetUpdatedCount(updatedCount);
    config.Load();  // whatever it left unread stays at its default

    UnattendedRunHooks hooks = HiddenRunHooks(*dialog, updatedCount);
    hooks.journal = journal;
    hooks.mode = RunMode::Hidden;
    const UnattendedRunOutcome outcome = RunUnattendedUpdate(config, access, hooks);

    // Kept before the application may quit, on the GUI thread that reads it then.
    dialog->RunOnGuiThread([&] { dialog->m_result = outcome.result; });
    // With no file dialog shown there is nothing to close, so the program quits by itself.
    // Otherwise the window stays up with its message.
    if (outcome.fileChoice == FileChoice::NotShown) {
        dialog->PerformExit();
    } else {
        // The text depends on the file choice alone, not on outcome.result: a cancelled choice
        // gets its own message, any other gets kFileChosenDone.
        ShowClosingMessage(*dialog,
                           config.GetMessageText(outcome.fileChoice == FileChoice::Cancelled
                                                     ? msg::kCancelled
                                                     : msg::kFileChosenDone));
    }
    return outcome.result;
}

std::int32_t RunHiddenUpdate(CUSBRefirmDlg* dialog) {
    CUSBaccess access;
    return RunHiddenUpdate(dialog, access, &platform::SystemJournal());
}
