// SPDX-License-Identifier: MIT
#pragma once
// The licence agreement on Windows: shows a licence text file and asks the
// user to accept or decline it, decline preselected. The interface of the Qt
// dialog (dialogs/CEula.h).

#include <windows.h>

#include <string>

#include "app/win32/Win32Dialog.h"

class CEula : public Win32Dialog {
public:
    // templateId: res::kEulaEnglish (103) or res::kEulaJapanese (131).
    CEula(HWND parent, int templateId, std::string caption, std::string licenceFile);
    ~CEula() override;

    // 1 when the user accepted; 2 when declined or closed, and at once
    // (without showing anything) when the licence file cannot be read.
    int DoModal();

    // The licence text as shown: every line followed by CR LF.
    const std::string& GetLicenceText() const { return m_licenceText; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:

    HWND m_parent;
    std::string m_caption;
    std::string m_licenceFile;
    std::string m_licenceText;
};
