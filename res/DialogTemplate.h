// SPDX-License-Identifier: MIT
#pragma once
// Dialog templates as data: sizes and positions in dialog units, ids, styles,
// fonts and texts. DialogBuilder turns one into Qt widgets.

#include <string>
#include <vector>

namespace res {

enum class ControlKind {
    DefaultPushButton,
    PushButton,
    StaticText,  // left aligned, wraps at word boundaries, top aligned
    StaticIcon,
    GroupBox,         // a frame with a title; draws around controls, owns none
    AutoRadioButton,  // the radio buttons of one dialog are mutually exclusive
    ProgressBar,      // with border
    ReadOnlyEdit,     // multi-line, read-only, vertical scroll bar, border, lines wrap
    SortedListBox,    // sorted, vertical scroll bar, border, tab stop
};

struct ControlTemplate {
    int id;  // kIdNone for controls without an id
    ControlKind kind;
    std::string text;         // UTF-8
    int x, y, width, height;  // dialog units
    bool tabStop = false;
};

struct DialogTemplate {
    int id;
    int width, height;  // client area, dialog units
    std::string caption;
    std::string fontFamily;
    int fontPointSize;
    bool systemMenu;     // close box
    bool taskbarWindow;  // listed in the task bar (main window)
    std::vector<ControlTemplate> controls;
};

// Template ids.
constexpr int kMainDialog = 102;
constexpr int kEulaEnglish = 103;
constexpr int kFileSelectJapanese = 104;
constexpr int kEulaJapanese = 131;
constexpr int kDetailResult = 132;
constexpr int kFileSelectEnglish = 133;

// Control ids.
constexpr int kIdNone = -1;  // static texts and group boxes the code never addresses
constexpr int kIdOk = 1;     // Exit on the main window
constexpr int kIdCancel = 2;
constexpr int kIdProgress = 1000;
constexpr int kIdAccept = 1001;
constexpr int kIdDecline = 1002;
constexpr int kIdLicenceText = 1003;
constexpr int kIdStatusIcon = 1004;
constexpr int kIdStatusText = 1005;
constexpr int kIdDetail = 1008;
constexpr int kIdDetailText = 1010;
constexpr int kIdFileList = 1011;

// The template with this id; nullptr for an unknown id.
const DialogTemplate* FindTemplate(int id);

}  // namespace res
