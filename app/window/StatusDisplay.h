// SPDX-License-Identifier: MIT
#pragma once
// The steps of the main window's display operations, written once for the
// Qt and the Windows main window: each window gives the few control calls
// they are made of, and runs the steps on its GUI thread.

#include <cstdint>
#include <string>

// The picture in the status icon control.
enum class StatusIcon { None, Information, Warning, Error };

// What the steps do to the main window's controls, known by template ids.
class StatusControls {
public:
    virtual ~StatusControls() = default;
    virtual void ShowControl(int id, bool show) = 0;
    virtual void EnableControl(int id, bool enable) = 0;
    virtual void SetControlText(int id, const std::string& text) = 0;
    // Without a picture for `icon` the control keeps what it showed.
    virtual void SetStatusIcon(StatusIcon icon) = 0;
};

namespace statusdisplay {

// Icon hidden and disabled, progress bar hidden and disabled, status text
// emptied, hidden and disabled.
void ClearStatus(StatusControls& controls);
// Cleared, then the information icon and the progress bar (its range and
// position untouched).
void ShowProgressDisplay(StatusControls& controls);
// The icon control shown with `icon`, its enabled state unchanged.
void ShowIcon(StatusControls& controls, StatusIcon icon);
// The status text enabled, shown and set: line feeds first that push it
// below the icon's top edge, or below the progress bar.
void ShowStatusText(StatusControls& controls, bool belowProgress, const std::string& text);
// Cleared, the error icon while no printer was updated (else the warning
// icon) in the disabled icon control, then the status text.
void ShowErrorStatus(StatusControls& controls, bool belowProgress, const std::string& text,
                     std::int32_t updatedCount);
// Exit and Detail enabled, shown and captioned in English.
void ShowEnglishButtonCaptions(StatusControls& controls);

}  // namespace statusdisplay
