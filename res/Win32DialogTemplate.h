// SPDX-License-Identifier: MIT
#pragma once
// A dialog template in the form the Windows dialog manager reads from memory
// (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX entries): the dialog and its
// controls with the template's dialog units, styles, ids, font and UTF-16
// texts, for CreateDialogIndirectParamW and DialogBoxIndirectParamW.

#include <windows.h>

#include <vector>

#include "res/DialogTemplate.h"

namespace res {

class Win32DialogTemplate {
public:
    explicit Win32DialogTemplate(const DialogTemplate& dialogTemplate);

    const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    void AppendWord(WORD value) { m_words.push_back(value); }
    void AppendDword(DWORD value);
    void AppendText(const std::string& utf8);
    void AppendText(const std::wstring& wide);
    void AlignToDword();
    void AppendControl(const ControlTemplate& control, DWORD style);

    std::vector<WORD> m_words;
};

// The window styles of the dialog itself: a pop-up with a caption and a modal
// frame, a close box where the template has a system menu; never visible at
// creation.
DWORD DialogStyle(const DialogTemplate& dialogTemplate);
DWORD DialogExtendedStyle(const DialogTemplate& dialogTemplate);

// A control's class (a predefined class ordinal, or a class name) and styles.
// startsGroup: the control opens a group of the dialog's keyboard navigation
// (the first control, and the first after or of a run of radio buttons).
struct ControlClass {
    WORD ordinal;         // 0 where the class goes by name
    const wchar_t* name;  // for classes without an ordinal
};
ControlClass ClassOf(ControlKind kind);
DWORD ControlStyle(const ControlTemplate& control, bool startsGroup);

// Whether each control opens a group, in template order.
std::vector<bool> GroupStarts(const DialogTemplate& dialogTemplate);

// The font's character set: Shift-JIS for a template whose font or texts are
// Japanese, else the default.
BYTE TemplateCharset(const DialogTemplate& dialogTemplate);

}  // namespace res
