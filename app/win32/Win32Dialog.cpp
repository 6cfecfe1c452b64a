// SPDX-License-Identifier: MIT
#include "app/win32/Win32Dialog.h"

#include <vector>

#include "dialogs/DialogResult.h"
#include "res/Win32Text.h"

namespace {

// An unknown templateId falls back quietly, but the fallback lookup is dereferenced unchecked, so
// fallbackId must name a template that exists.
const res::DialogTemplate& FindOr(int templateId, int fallbackId) {
    const res::DialogTemplate* found = res::FindTemplate(templateId);
    return found != nullptr ? *found : *res::FindTemplate(fallbackId);
}

}  // namespace

// m_memoryTemplate is built from *m_template, so m_template has to stay declared before it in the
// class.
Win32Dialog::Win32Dialog(int templateId, int fallbackId)
    : m_template(&FindOr(templateId, fallbackId)), m_memoryTemplate(*m_template) {}

// Only a modeless window is destroyed here; the dialog manager destroys a modal one itself. The
// derived part is already gone by now, so messages sent during DestroyWindow reach this class's
// own handlers, not the overrides.
Win32Dialog::~Win32Dialog() {
    if (m_window != nullptr && !m_modal) ::DestroyWindow(m_window);
}

HWND Win32Dialog::Item(int id) const {
    return m_window == nullptr ? nullptr : ::GetDlgItem(m_window, id);
}

void Win32Dialog::SetCaptionText(const std::string& caption) {
    if (m_window != nullptr) ::SetWindowTextW(m_window, res::ToWide(caption).c_str());
}

void Win32Dialog::SetItemText(int id, const std::string& text) {
    if (HWND item = Item(id)) ::SetWindowTextW(item, res::ToWide(text).c_str());
}

std::string Win32Dialog::ItemText(int id) const {
    HWND item = Item(id);
    if (item == nullptr) return {};
    // One more for the terminating null: an empty control gives a buffer of one and a length of 0.
    // The reported length may exceed the real one, so the text is cut at what GetWindowTextW
    // returns.
    std::vector<wchar_t> text(static_cast<std::size_t>(::GetWindowTextLengthW(item)) + 1);
    const int length = ::GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
    return res::ToUtf8(std::wstring_view(text.data(), static_cast<std::size_t>(length)));
}

bool Win32Dialog::CreateModeless(HWND parent) {
    // Set before the window is made, since messages already arrive during the create call and
    // OnCommand asks for m_modal.
    m_modal = false;
    m_window = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), m_memoryTemplate.Data(),
                                            parent, DialogProc, reinterpret_cast<LPARAM>(this));
    return m_window != nullptr;
}

int Win32Dialog::RunModal(HWND parent) {
    m_modal = true;
    const INT_PTR result =
        ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), m_memoryTemplate.Data(), parent,
                                  DialogProc, reinterpret_cast<LPARAM>(this));
    m_window = nullptr;
    // DialogBoxIndirectParamW gives -1 or 0 when it fails, and both become Cancel. A value passed
    // to EndModal must therefore be positive: 1 comes back as 1, but 0 would read as Cancel.
    return result <= 0 ? dialogs::kResultCancel : static_cast<int>(result);
}

// EndDialog only marks the dialog as ended; the window still exists until the handler that called
// this has returned.
void Win32Dialog::EndModal(int result) {
    if (m_window != nullptr) ::EndDialog(m_window, result);
}

void Win32Dialog::OnOK() { EndModal(dialogs::kResultOk); }

bool Win32Dialog::OnCommand(int id, int /*notifyCode*/) {
    // EndDialog is meant for modal dialogs only, so a modeless one leaves OK and Cancel to its
    // override.
    if (!m_modal) return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        EndModal(dialogs::kResultCancel);
        return true;
    }
    return false;
}

bool Win32Dialog::OnMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

INT_PTR CALLBACK Win32Dialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<Win32Dialog*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        // Stored before OnInitDialog, which needs Item and the text setters while the create call
        // has not yet returned a handle.
        dialog->m_window = window;
        return dialog->OnInitDialog() ? TRUE : FALSE;
    }
    auto* dialog = reinterpret_cast<Win32Dialog*>(::GetWindowLongPtrW(window, DWLP_USER));
    // Messages before WM_INITDIALOG (the font, the frame) get the defaults.
    return dialog == nullptr ? FALSE : dialog->Dispatch(message, wParam, lParam);
}

INT_PTR Win32Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        return OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    }
    INT_PTR result = FALSE;
    if (!OnMessage(message, wParam, lParam, result)) return FALSE;
    // The dialog manager reads DWLP_MSGRESULT only when the procedure returns TRUE, so an answer
    // of 0 still counts as handled there; in the cases listed first, 0 means unhandled.
    switch (message) {
        // The few messages whose answer is the dialog procedure's own return value.
        case WM_QUERYDRAGICON:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX:
            return result;
        default:
            // Every other answer goes through DWLP_MSGRESULT.
            ::SetWindowLongPtrW(m_window, DWLP_MSGRESULT, result);
            return TRUE;
    }
}
