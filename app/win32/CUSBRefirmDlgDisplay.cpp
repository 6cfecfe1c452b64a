// SPDX-License-Identifier: MIT
// The main window's display and control operations. The runs call them from
// their own threads; each one does its work on the GUI thread, in the order
// written, and returns when it is done.

#include <windows.h>

#include <commctrl.h>

#include <utility>

#include "app/win32/CUSBRefirmDlg.h"
#include "platform/Locale.h"
#include "res/DialogTemplate.h"
#include "res/Win32Text.h"

namespace {

const char* LayoutPrefix(CUSBRefirmDlg::StatusLayout layout) {
    return layout == CUSBRefirmDlg::LayoutBelowProgress ? "\n\n\n\n" : "\n\n";
}

// The system's stock icon of each picture.
struct StatusIconLook {
    CUSBRefirmDlg::StatusIcon icon;
    const wchar_t* stockIcon;
};

const StatusIconLook kStatusIconLooks[] = {
    {CUSBRefirmDlg::StatusIcon::Information, IDI_INFORMATION},
    {CUSBRefirmDlg::StatusIcon::Warning, IDI_WARNING},
    {CUSBRefirmDlg::StatusIcon::Error, IDI_ERROR},
};

const StatusIconLook& LookOf(CUSBRefirmDlg::StatusIcon icon) {
    for (const StatusIconLook& look : kStatusIconLooks) {
        if (look.icon == icon) return look;
    }
    return kStatusIconLooks[0];
}

void SetVisible(HWND control, bool visible) {
    if (control != nullptr) ::ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
}

void SetEnabled(HWND control, bool enabled) {
    if (control != nullptr) ::EnableWindow(control, enabled ? TRUE : FALSE);
}

void SetText(HWND control, const std::string& text) {
    if (control == nullptr) return;
    ::SetWindowTextW(control, res::ToWide(text).c_str());
    // A control that draws no background of its own (the status text) leaves
    // its old letters behind: what lies beneath it is drawn anew.
    HWND dialog = ::GetParent(control);
    RECT area{};
    ::GetWindowRect(control, &area);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    ::InvalidateRect(dialog, &area, TRUE);
}

}  // namespace

void CUSBRefirmDlg::ClearStatus() {
    RunOnGuiThread([this] { ClearStatusOnGuiThread(); });
}

void CUSBRefirmDlg::ClearStatusOnGuiThread() {
    HWND icon = Control(res::kIdStatusIcon);
    HWND progress = Control(res::kIdProgress);
    HWND status = Control(res::kIdStatusText);
    SetVisible(icon, false);
    SetEnabled(icon, false);
    SetVisible(progress, false);
    SetEnabled(progress, false);
    SetEnabled(status, true);
    SetText(status, "");
    SetVisible(status, false);
    SetEnabled(status, false);
}

void CUSBRefirmDlg::ShowProgressDisplay() {
    RunOnGuiThread([this] {
        ClearStatusOnGuiThread();
        HWND icon = Control(res::kIdStatusIcon);
        SetEnabled(icon, true);
        SetVisible(icon, true);
        SetStatusIcon(StatusIcon::Information);
        HWND progress = Control(res::kIdProgress);
        SetEnabled(progress, true);
        SetVisible(progress, true);
    });
}

void CUSBRefirmDlg::ShowWarningIcon() {
    RunOnGuiThread([this] {
        SetVisible(Control(res::kIdStatusIcon), true);
        SetStatusIcon(StatusIcon::Warning);
    });
}

void CUSBRefirmDlg::ShowErrorIcon() {
    RunOnGuiThread([this] {
        SetVisible(Control(res::kIdStatusIcon), true);
        SetStatusIcon(StatusIcon::Error);
    });
}

void CUSBRefirmDlg::ShowStatusText(StatusLayout layout, const std::string& text) {
    RunOnGuiThread([&] { ShowStatusTextOnGuiThread(layout, text); });
}

void CUSBRefirmDlg::ShowStatusTextOnGuiThread(StatusLayout layout, const std::string& text) {
    HWND status = Control(res::kIdStatusText);
    SetEnabled(status, true);
    SetVisible(status, true);
    SetText(status, LayoutPrefix(layout) + text);
}

void CUSBRefirmDlg::ShowErrorStatus(StatusLayout layout, const std::string& text) {
    RunOnGuiThread([&] {
        ClearStatusOnGuiThread();
        // The icon stays disabled, as the cleared display left it.
        SetVisible(Control(res::kIdStatusIcon), true);
        SetStatusIcon(m_updatedCount == 0 ? StatusIcon::Error : StatusIcon::Warning);
        ShowStatusTextOnGuiThread(layout, text);
    });
}

void CUSBRefirmDlg::SetButtonCaptions() {
    // A Japanese system keeps the template's captions.
    if (platform::IsJapaneseSystem()) return;
    RunOnGuiThread([this] {
        const std::pair<int, const char*> captions[] = {{res::kIdOk, "Exit"},
                                                        {res::kIdDetail, "Detail"}};
        for (const auto& [id, caption] : captions) {
            HWND button = Control(id);
            SetEnabled(button, true);
            SetVisible(button, true);
            SetText(button, caption);
        }
    });
}

void CUSBRefirmDlg::SetUpdatedCount(std::int32_t count) {
    RunOnGuiThread([&] { m_updatedCount = count; });
}

void CUSBRefirmDlg::SetStatusIcon(StatusIcon icon) {
    HWND control = Control(res::kIdStatusIcon);
    if (control == nullptr) return;
    // Stock icons are shared by the system and never destroyed.
    HICON picture = ::LoadIconW(nullptr, LookOf(icon).stockIcon);
    // Without a picture the control keeps what it showed.
    if (picture == nullptr) return;
    ::SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(picture), 0);
    m_statusIcon = icon;
}

void CUSBRefirmDlg::ShowControl(int id, bool show) {
    RunOnGuiThread([&] { SetVisible(Control(id), show); });
}

void CUSBRefirmDlg::EnableControl(int id, bool enable) {
    RunOnGuiThread([&] { SetEnabled(Control(id), enable); });
}

void CUSBRefirmDlg::SetControlText(int id, const std::string& text) {
    RunOnGuiThread([&] { SetText(Control(id), text); });
}

void CUSBRefirmDlg::MoveControl(int id, int x, int y, int width, int height) {
    RunOnGuiThread([&] {
        if (HWND control = Control(id)) ::MoveWindow(control, x, y, width, height, TRUE);
    });
}

void CUSBRefirmDlg::FocusControl(int id) {
    RunOnGuiThread([&] {
        // The dialog manager's way: the default-button marking follows the focus.
        if (HWND control = Control(id)) {
            ::SendMessageW(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
        }
    });
}

void CUSBRefirmDlg::SetCaption(const std::string& caption) {
    RunOnGuiThread([&] { SetCaptionText(caption); });
}

void CUSBRefirmDlg::SetProgressRange(std::int32_t lower, std::int32_t upper) {
    RunOnGuiThread([&] {
        if (HWND bar = Control(res::kIdProgress)) ::SendMessageW(bar, PBM_SETRANGE32, lower, upper);
    });
}

void CUSBRefirmDlg::SetProgressPosition(std::int32_t position) {
    RunOnGuiThread([&] {
        if (HWND bar = Control(res::kIdProgress)) ::SendMessageW(bar, PBM_SETPOS, position, 0);
    });
}

void CUSBRefirmDlg::ShowMainWindow(bool show) {
    RunOnGuiThread([&] { ::ShowWindow(Handle(), show ? SW_SHOW : SW_HIDE); });
}

void CUSBRefirmDlg::SetWindowRect(int x, int y, int width, int height) {
    RunOnGuiThread([&] {
        ::SetWindowPos(Handle(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

void CUSBRefirmDlg::CentreOnDesktop() {
    RunOnGuiThread([this] { CentreOnDesktopOnGuiThread(); });
}
