// SPDX-License-Identifier: MIT
#pragma once
// A dialog of the Windows dialog manager built from one of the templates in
// res/: the base of the main window and of the three modal dialogs. It owns
// the in-memory template, routes the dialog's messages to the virtual
// handlers below, and reaches the controls by their template ids.

#include <windows.h>

#include <string>

#include "res/DialogTemplate.h"
#include "res/Win32DialogTemplate.h"

class Win32Dialog {
public:
    // An unknown template id takes `fallbackId`.
    Win32Dialog(int templateId, int fallbackId);
    virtual ~Win32Dialog();
    Win32Dialog(const Win32Dialog&) = delete;
    Win32Dialog& operator=(const Win32Dialog&) = delete;

    HWND Handle() const { return m_window; }
    // The control with this template id; null before the window exists.
    HWND Item(int id) const;
    const res::DialogTemplate& Template() const { return *m_template; }

    // Texts in UTF-8.
    void SetCaptionText(const std::string& caption);
    void SetItemText(int id, const std::string& text);
    std::string ItemText(int id) const;

protected:
    // A modeless dialog, hidden until shown; false when it could not be made.
    bool CreateModeless(HWND parent);
    // A modal run on the calling thread; the value given to EndModal, or
    // dialogs::kResultCancel when the dialog could not be made.
    int RunModal(HWND parent);
    void EndModal(int result);
    bool IsModal() const { return m_modal; }

    // WM_INITDIALOG; true lets the dialog manager give the first tab stop the focus.
    virtual bool OnInitDialog() { return true; }
    // WM_COMMAND; true when handled. The modal default: OK runs OnOK,
    // Cancel (Esc, the close box) with 2.
    virtual bool OnCommand(int id, int notifyCode);
    // The OK command (Enter, the default button) of a modal dialog; ends it
    // with the OK result unless a dialog decides otherwise.
    virtual void OnOK();
    // Any other message; true when handled, with `result` as the dialog
    // procedure's answer.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    const res::DialogTemplate* m_template;
    res::Win32DialogTemplate m_memoryTemplate;
    HWND m_window = nullptr;
    bool m_modal = false;
};
