// SPDX-License-Identifier: MIT
#include "app/win32/CFileSelect.h"

#include <vector>

#include "config/CConfig.h"
#include "config/Codes.h"
#include "config/FirmwareList.h"
#include "config/MessageFormat.h"
#include "dialogs/DialogResult.h"
#include "res/DialogTemplate.h"
#include "res/Win32Text.h"

namespace {

// The message box title: the program file's name without its extension.
std::wstring ProgramName() {
    std::vector<wchar_t> path(MAX_PATH);
    // A path that does not fit is cut off and the buffer size returned, so a length equal to the
    // size means another try with twice the room: 260, 520, 1040 characters. A failed call returns
    // 0, which ends the loop with an empty name.
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::wstring name(path.begin(), path.end());
    const std::size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    const std::size_t dot = name.rfind(L'.');
    // Only the last extension goes: "a.b.exe" gives "a.b". A dot in first place stays, since
    // cutting there would leave nothing.
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

CFileSelect::CFileSelect(HWND parent, int templateId, std::int32_t condition)
    : Win32Dialog(templateId, res::kFileSelectEnglish), m_parent(parent), m_condition(condition) {}

CFileSelect::~CFileSelect() = default;

int CFileSelect::DoModal() {
    return RunModal(m_parent) == dialogs::kResultOk ? dialogs::kResultOk : dialogs::kResultCancel;
}

bool CFileSelect::OnInitDialog() {
    CConfig config;
    config.Load();
    SetCaptionText(config.GetMessageText(msg::kFileChoiceCaption));
    HWND listBox = Item(res::kIdFileList);
    // The list box sorts the names in, letter case ignored.
    for (const std::string& name :
         SplitFirmwareList(config.GetFirmwareList(m_condition), config.GetFileCount(m_condition))) {
        ::SendMessageW(listBox, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(res::ToWide(name).c_str()));
    }
    ::SendMessageW(listBox, LB_SETCURSEL, 0, 0);
    return true;
}

void CFileSelect::OnOK() {
    HWND listBox = Item(res::kIdFileList);
    // The box is sorted, so this index need not match the order of the condition's list; the name
    // is therefore read back from the box.
    const LRESULT selected = ::SendMessageW(listBox, LB_GETCURSEL, 0, 0);
    // With nothing listed there is nothing to confirm; Cancel stays available.
    if (selected == LB_ERR) return;
    // The length excludes the terminating null that LB_GETTEXT also writes; that one lands on the
    // string's own terminator.
    std::wstring name(static_cast<std::size_t>(::SendMessageW(listBox, LB_GETTEXTLEN, selected, 0)),
                      L'\0');
    ::SendMessageW(listBox, LB_GETTEXT, selected, reinterpret_cast<LPARAM>(name.data()));
    // Stored before the question is answered, so a name can be set although nothing was confirmed.
    m_selectedFile = res::ToUtf8(name);

    const CConfig config;
    const std::string question =
        FormatMessageText(config.GetMessageText(msg::kConfirmFile), m_selectedFile);
    const int answer = ::MessageBoxW(Handle(), res::ToWide(question).c_str(), ProgramName().c_str(),
                                     MB_OKCANCEL | MB_ICONEXCLAMATION);
    // Refusing the question leaves the dialog open, and the user can pick another file.
    if (answer == IDOK) EndModal(dialogs::kResultOk);
}
