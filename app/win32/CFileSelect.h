// SPDX-License-Identifier: MIT
#pragma once
// The firmware file choice on Windows: lets the user pick one of the files a
// condition offers, and asks for confirmation before handing the name back.
// The interface of the Qt dialog (dialogs/CFileSelect.h).

#include <windows.h>

#include <cstdint>
#include <string>

#include "app/win32/Win32Dialog.h"

class CFileSelect : public Win32Dialog {
public:
    // templateId: res::kFileSelectJapanese (104) or res::kFileSelectEnglish
    // (133); condition: zero-based condition index.
    CFileSelect(HWND parent, int templateId, std::int32_t condition);
    ~CFileSelect() override;

    // 1 when the user chose a file and confirmed it; 2 when cancelled or closed.
    int DoModal();

    // The chosen name as listed (no directory); meaningful after result 1.
    std::string GetSelectedFile() const { return m_selectedFile; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:

    HWND m_parent;
    std::string m_selectedFile;
    std::int32_t m_condition;
};
