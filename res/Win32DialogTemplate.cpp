// SPDX-License-Identifier: MIT
#include "res/Win32DialogTemplate.h"

#include <commctrl.h>

#include "res/Win32Text.h"

namespace res {
namespace {

// The predefined classes of the dialog manager, by ordinal.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kListBoxClass = 0x0083;

bool HasNonAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

DWORD KindStyle(ControlKind kind) {
    switch (kind) {
        case ControlKind::DefaultPushButton:
            return BS_DEFPUSHBUTTON;
        case ControlKind::PushButton:
            return BS_PUSHBUTTON;
        case ControlKind::StaticText:
            // Texts from the package are shown as written: an "&" is no mnemonic.
            return SS_LEFT | SS_NOPREFIX;
        case ControlKind::StaticIcon:
            return SS_ICON;
        case ControlKind::GroupBox:
            return BS_GROUPBOX;
        case ControlKind::AutoRadioButton:
            return BS_AUTORADIOBUTTON;
        case ControlKind::ProgressBar:
            return WS_BORDER;
        case ControlKind::ReadOnlyEdit:
            // No horizontal scrolling: long lines wrap at the box's width.
            return ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER;
        case ControlKind::SortedListBox:
            return LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER;
    }
    return 0;
}

}  // namespace

DWORD DialogStyle(const DialogTemplate& dialogTemplate) {
    DWORD style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
    if (dialogTemplate.systemMenu) style |= WS_SYSMENU;
    // The main window is centred on the desktop by its own code; the modal
    // dialogs by the dialog manager.
    if (!dialogTemplate.taskbarWindow) style |= DS_CENTER;
    return style;
}

DWORD DialogExtendedStyle(const DialogTemplate& dialogTemplate) {
    return dialogTemplate.taskbarWindow ? WS_EX_APPWINDOW : 0;
}

ControlClass ClassOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::DefaultPushButton:
        case ControlKind::PushButton:
        case ControlKind::GroupBox:
        case ControlKind::AutoRadioButton:
            return {kButtonClass, nullptr};
        case ControlKind::StaticText:
        case ControlKind::StaticIcon:
            return {kStaticClass, nullptr};
        case ControlKind::ReadOnlyEdit:
            return {kEditClass, nullptr};
        case ControlKind::SortedListBox:
            return {kListBoxClass, nullptr};
        case ControlKind::ProgressBar:
            return {0, PROGRESS_CLASSW};
    }
    return {kStaticClass, nullptr};
}

DWORD ControlStyle(const ControlTemplate& control, bool startsGroup) {
    DWORD style = WS_CHILD | WS_VISIBLE | KindStyle(control.kind);
    if (control.tabStop) style |= WS_TABSTOP;
    if (startsGroup) style |= WS_GROUP;
    return style;
}

std::vector<bool> GroupStarts(const DialogTemplate& dialogTemplate) {
    std::vector<bool> starts;
    bool previousWasRadio = false;
    for (std::size_t i = 0; i < dialogTemplate.controls.size(); ++i) {
        const bool radio = dialogTemplate.controls[i].kind == ControlKind::AutoRadioButton;
        // Radio buttons are exclusive within their group: a run of them is one
        // group, and the control after the run starts the next.
        starts.push_back(i == 0 || radio != previousWasRadio);
        previousWasRadio = radio;
    }
    return starts;
}

BYTE TemplateCharset(const DialogTemplate& dialogTemplate) {
    bool japanese = HasNonAscii(dialogTemplate.fontFamily) || HasNonAscii(dialogTemplate.caption);
    for (const ControlTemplate& control : dialogTemplate.controls) {
        japanese = japanese || HasNonAscii(control.text);
    }
    return japanese ? SHIFTJIS_CHARSET : DEFAULT_CHARSET;
}

Win32DialogTemplate::Win32DialogTemplate(const DialogTemplate& dialogTemplate) {
    // DLGTEMPLATEEX: version 1, signature 0xFFFF, help id, styles, count,
    // position and size, no menu, the standard dialog class, caption, font.
    AppendWord(1);
    AppendWord(0xFFFF);
    AppendDword(0);
    AppendDword(DialogExtendedStyle(dialogTemplate));
    AppendDword(DialogStyle(dialogTemplate));
    AppendWord(static_cast<WORD>(dialogTemplate.controls.size()));
    AppendWord(0);
    AppendWord(0);
    AppendWord(static_cast<WORD>(dialogTemplate.width));
    AppendWord(static_cast<WORD>(dialogTemplate.height));
    AppendWord(0);
    AppendWord(0);
    AppendText(dialogTemplate.caption);
    AppendWord(static_cast<WORD>(dialogTemplate.fontPointSize));
    AppendWord(FW_NORMAL);
    AppendWord(static_cast<WORD>(TemplateCharset(dialogTemplate) << 8));  // italic 0, charset
    AppendText(dialogTemplate.fontFamily);

    const std::vector<bool> groupStarts = GroupStarts(dialogTemplate);
    for (std::size_t i = 0; i < dialogTemplate.controls.size(); ++i) {
        const ControlTemplate& control = dialogTemplate.controls[i];
        AppendControl(control, ControlStyle(control, groupStarts[i]));
    }
}

void Win32DialogTemplate::AppendDword(DWORD value) {
    AppendWord(LOWORD(value));
    AppendWord(HIWORD(value));
}

void Win32DialogTemplate::AppendText(const std::string& utf8) { AppendText(ToWide(utf8)); }

void Win32DialogTemplate::AppendText(const std::wstring& wide) {
    for (const wchar_t c : wide) AppendWord(static_cast<WORD>(c));
    AppendWord(0);
}

void Win32DialogTemplate::AlignToDword() {
    if (m_words.size() % 2 != 0) AppendWord(0);
}

void Win32DialogTemplate::AppendControl(const ControlTemplate& control, DWORD style) {
    // DLGITEMTEMPLATEEX, on a DWORD boundary: help id, styles, position and
    // size, id, class, text, no creation data.
    AlignToDword();
    AppendDword(0);
    AppendDword(0);
    AppendDword(style);
    AppendWord(static_cast<WORD>(control.x));
    AppendWord(static_cast<WORD>(control.y));
    AppendWord(static_cast<WORD>(control.width));
    AppendWord(static_cast<WORD>(control.height));
    AppendDword(static_cast<DWORD>(control.id));
    const ControlClass controlClass = ClassOf(control.kind);
    if (controlClass.ordinal != 0) {
        AppendWord(0xFFFF);
        AppendWord(controlClass.ordinal);
    } else {
        AppendText(std::wstring(controlClass.name));
    }
    AppendText(control.text);
    AppendWord(0);
}

}  // namespace res
