// SPDX-License-Identifier: MIT
#pragma once
// The detailed result on Windows: the report of the last run in a read-only
// text box. The interface of the Qt dialog (dialogs/CDetailResult.h).

#include <windows.h>

#include <string>

#include "app/win32/Win32Dialog.h"

class CDetailResult : public Win32Dialog {
public:
    CDetailResult(HWND parent, std::string text);
    ~CDetailResult() override;

    // Returns when the user closed the dialog.
    int DoModal();

protected:
    bool OnInitDialog() override;

private:
    HWND m_parent;
    std::string m_text;  // lines end with CR LF
};
