// SPDX-License-Identifier: MIT
#include "app/window/StatusDisplay.h"

#include <utility>

#include "res/DialogTemplate.h"

namespace statusdisplay {

// Builds the window's status displays from single control calls. ClearStatus is the common base:
// the progress and error displays start from it, so nothing of an earlier display remains, and
// then turn on only what they need. The functions keep no state of their own and do not switch
// threads, so the caller must already be on the GUI thread.
void ClearStatus(StatusControls& controls) {
    controls.ShowControl(res::kIdStatusIcon, false);
    controls.EnableControl(res::kIdStatusIcon, false);
    controls.ShowControl(res::kIdProgress, false);
    controls.EnableControl(res::kIdProgress, false);
    controls.EnableControl(res::kIdStatusText, true);
    controls.SetControlText(res::kIdStatusText, "");
    controls.ShowControl(res::kIdStatusText, false);
    controls.EnableControl(res::kIdStatusText, false);
}

// Leaves the status text hidden and disabled; a caller that wants text beside the bar adds it
// afterwards with ShowStatusText.
void ShowProgressDisplay(StatusControls& controls) {
    ClearStatus(controls);
    controls.EnableControl(res::kIdStatusIcon, true);
    controls.ShowControl(res::kIdStatusIcon, true);
    controls.SetStatusIcon(StatusIcon::Information);
    controls.EnableControl(res::kIdProgress, true);
    controls.ShowControl(res::kIdProgress, true);
}

void ShowIcon(StatusControls& controls, StatusIcon icon) {
    controls.ShowControl(res::kIdStatusIcon, true);
    controls.SetStatusIcon(icon);
}

void ShowStatusText(StatusControls& controls, bool belowProgress, const std::string& text) {
    controls.EnableControl(res::kIdStatusText, true);
    controls.ShowControl(res::kIdStatusText, true);
    // The line feeds are part of the control's text: "Done" becomes "\n\nDone" beside the icon and
    // "\n\n\n\nDone" below the progress bar.
    controls.SetControlText(res::kIdStatusText, (belowProgress ? "\n\n\n\n" : "\n\n") + text);
}

// With updatedCount 0 the error icon appears; with 2 the warning icon does, since some printers
// were updated before the failure.
void ShowErrorStatus(StatusControls& controls, bool belowProgress, const std::string& text,
                     std::int32_t updatedCount) {
    ClearStatus(controls);
    // The icon stays disabled, as the cleared display left it.
    ShowIcon(controls, updatedCount == 0 ? StatusIcon::Error : StatusIcon::Warning);
    ShowStatusText(controls, belowProgress, text);
}

void ShowEnglishButtonCaptions(StatusControls& controls) {
    const std::pair<int, const char*> captions[] = {{res::kIdOk, "Exit"},
                                                    {res::kIdDetail, "Detail"}};
    for (const auto& [id, caption] : captions) {
        controls.EnableControl(id, true);
        controls.ShowControl(id, true);
        controls.SetControlText(id, caption);
    }
}

}  // namespace statusdisplay
