// SPDX-License-Identifier: MIT
// The main window's control operations and its status icon. The runs call
// them from their own threads; each one does its work on the GUI thread and
// returns when it is done. The display operations made of them are
// MainWindowDisplay's.

#include <windows.h>

#include <commctrl.h>

#include "app/win32/CUSBRefirmDlg.h"
#include "res/DialogTemplate.h"
#include "res/Win32Text.h"

namespace {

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
