// SPDX-License-Identifier: MIT
#pragma once
// The display operations the runs call on the main window, the same for the
// Qt and the Windows main window: each runs its steps (StatusDisplay) on the
// window's GUI thread and returns when they have taken effect. `Window`
// derives from it and gives RunOnGuiThread, the control calls of
// StatusControls and m_updatedCount.

#include <cstdint>
#include <string>

#include "app/window/StatusDisplay.h"
#include "platform/Locale.h"

template <class Window>
class MainWindowDisplay : public StatusControls {
public:
    // Where the status text stands: line feeds push it below the icon's top
    // edge or below the progress bar.
    enum StatusLayout { LayoutBesideIcon, LayoutBelowProgress };
    // The picture in the status icon control.
    using StatusIcon = ::StatusIcon;

    // Display operations of the runs; callable from any thread.
    void ClearStatus() {
        Self().RunOnGuiThread([this] { statusdisplay::ClearStatus(*this); });
    }
    void ShowProgressDisplay() {
        Self().RunOnGuiThread([this] { statusdisplay::ShowProgressDisplay(*this); });
    }
    void ShowWarningIcon() {
        Self().RunOnGuiThread([this] { statusdisplay::ShowIcon(*this, StatusIcon::Warning); });
    }
    void ShowErrorIcon() {
        Self().RunOnGuiThread([this] { statusdisplay::ShowIcon(*this, StatusIcon::Error); });
    }
    void ShowStatusText(StatusLayout layout, const std::string& text) {
        Self().RunOnGuiThread(
            [&] { statusdisplay::ShowStatusText(*this, layout == LayoutBelowProgress, text); });
    }
    void ShowErrorStatus(StatusLayout layout, const std::string& text) {
        Self().RunOnGuiThread([&] {
            statusdisplay::ShowErrorStatus(*this, layout == LayoutBelowProgress, text,
                                           Self().m_updatedCount);
        });
    }
    void SetButtonCaptions() {
        // A Japanese system keeps the template's captions.
        if (platform::IsJapaneseSystem()) return;
        Self().RunOnGuiThread([this] { statusdisplay::ShowEnglishButtonCaptions(*this); });
    }
    // m_updatedCount, set on the GUI thread that reads it.
    void SetUpdatedCount(std::int32_t count) {
        Self().RunOnGuiThread([&] { Self().m_updatedCount = count; });
    }

private:
    Window& Self() { return static_cast<Window&>(*this); }
};
