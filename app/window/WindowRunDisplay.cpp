// SPDX-License-Identifier: MIT
#include "app/window/WindowRunDisplay.h"

#include "app/window/CUSBRefirmDlg.h"
#include "dialogs/CEula.h"
#include "dialogs/CFileSelect.h"
#include "dialogs/DialogResult.h"
#include "res/DialogTemplate.h"
#include "run/WaitCountdown.h"

namespace {

// The one record the wait thread reads; filled before the thread starts.
WaitCountdownParams s_waitParams;

CUSBRefirmDlg::StatusLayout ToWindowLayout(StatusLayout layout) {
    return layout == StatusLayout::BelowProgress ? CUSBRefirmDlg::LayoutBelowProgress
                                                 : CUSBRefirmDlg::LayoutBesideIcon;
}

}  // namespace

std::shared_ptr<WindowRunDisplay> WindowRunDisplay::Create(CUSBRefirmDlg& dialog) {
    return std::shared_ptr<WindowRunDisplay>(new WindowRunDisplay(dialog));
}

void WindowRunDisplay::SetProgressRange(std::int32_t lower, std::int32_t upper) {
    m_dialog.SetProgressRange(lower, upper);
}

void WindowRunDisplay::SetProgressPosition(std::int32_t position) {
    m_dialog.SetProgressPosition(position);
}

void WindowRunDisplay::HideProgress() { m_dialog.ShowControl(res::kIdProgress, false); }

void WindowRunDisplay::EnableExit() {
    m_dialog.EnableControl(res::kIdOk, true);
    // While Exit was disabled the focus may have gone to Detail; Enter at the
    // end should press Exit.
    m_dialog.FocusControl(res::kIdOk);
}

void WindowRunDisplay::SetStatusText(const std::string& text) {
    m_dialog.SetControlText(res::kIdStatusText, text);
}

// The run's first calls set the window up while it is still being shown for
// the first time, and the calls that show a transfer come just before its
// data. They are handed over without waiting for the GUI thread, so that the
// printer search, the commands and the data go on while the window draws;
// every call that waits, and so the end of the run, comes after them in the
// same queue.
void WindowRunDisplay::SetCaption(const std::string& caption) {
    m_dialog.PostToGuiThread([&dialog = m_dialog, caption] { dialog.SetCaption(caption); });
}

void WindowRunDisplay::HideButtons() {
    m_dialog.PostToGuiThread([&dialog = m_dialog] {
        for (const int id : {res::kIdOk, res::kIdDetail}) {
            dialog.EnableControl(id, false);
            dialog.ShowControl(id, false);
        }
    });
}

void WindowRunDisplay::ClearStatus() {
    m_dialog.PostToGuiThread([&dialog = m_dialog] { dialog.ClearStatus(); });
}

void WindowRunDisplay::ShowProgressDisplay() {
    m_dialog.PostToGuiThread([&dialog = m_dialog] { dialog.ShowProgressDisplay(); });
}

void WindowRunDisplay::ShowWarningIcon() { m_dialog.ShowWarningIcon(); }

void WindowRunDisplay::ShowErrorIcon() { m_dialog.ShowErrorIcon(); }

void WindowRunDisplay::ShowStatusText(StatusLayout layout, const std::string& text) {
    m_dialog.PostToGuiThread([&dialog = m_dialog, layout = ToWindowLayout(layout), text] {
        dialog.ShowStatusText(layout, text);
    });
}

void WindowRunDisplay::ShowErrorStatus(StatusLayout layout, const std::string& text) {
    m_dialog.ShowErrorStatus(ToWindowLayout(layout), text);
}

void WindowRunDisplay::SetUpdatedCount(std::int32_t count) {
    m_dialog.PostToGuiThread([&dialog = m_dialog, count] { dialog.SetUpdatedCount(count); });
}

bool WindowRunDisplay::AcceptLicence(bool japanese, const std::string& caption,
                                     const std::string& licenceFile) {
    int result = dialogs::kResultCancel;
    m_dialog.RunOnGuiThread([&] {
        CEula licence(nullptr, japanese ? res::kEulaJapanese : res::kEulaEnglish, caption,
                      licenceFile);
        result = licence.DoModal();
    });
    return result == dialogs::kResultOk;
}

std::optional<std::string> WindowRunDisplay::ChooseFirmwareFile(bool japanese,
                                                                std::int32_t condition) {
    return ChooseFirmwareFileInWindow(m_dialog, japanese, condition);
}

void WindowRunDisplay::SetDetailText(const std::string& report) {
    // Written on the GUI thread, where Detail reads it.
    m_dialog.RunOnGuiThread([&] { m_dialog.m_detailText = report; });
}

void WindowRunDisplay::ShowFinalButtons() {
    for (const int id : {res::kIdOk, res::kIdDetail}) {
        m_dialog.ShowControl(id, true);
        m_dialog.EnableControl(id, true);
    }
    m_dialog.SetButtonCaptions();
    m_dialog.FocusControl(res::kIdOk);
}

void WindowRunDisplay::DisableExit() { m_dialog.EnableControl(res::kIdOk, false); }

void WindowRunDisplay::StartWaitCountdown(std::int32_t seconds) {
    s_waitParams = WaitCountdownParams{this, seconds};
    m_dialog.StartThread([self = shared_from_this()] { WaitCountdown(&s_waitParams); });
}

std::optional<std::string> ChooseFirmwareFileInWindow(CUSBRefirmDlg& dialog, bool japanese,
                                                      std::int32_t condition) {
    std::optional<std::string> chosen;
    dialog.RunOnGuiThread([&] {
        CFileSelect choice(nullptr, japanese ? res::kFileSelectJapanese : res::kFileSelectEnglish,
                           condition);
        if (choice.DoModal() == dialogs::kResultOk) chosen = choice.GetSelectedFile();
    });
    return chosen;
}
