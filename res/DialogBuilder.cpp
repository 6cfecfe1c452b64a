// SPDX-License-Identifier: MIT
// Builds Qt dialogs from the templates in DialogTemplates.cpp.

#include "res/DialogBuilder.h"

#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "res/FocusMarkStyle.h"

namespace res {
namespace {

// Windows measures a dialog font's average width on the alphabet: the
// extent of these 52 letters, halved twice with rounding.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// MulDiv for the non-negative values of dialog templates: a * b / c rounded.
int MulDivRounded(int a, int b, int c) { return (a * b + c / 2) / c; }

// Enter goes to the template's default button until another push button gets the focus: an
// auto-default button takes over as default while focused. QWidget::setStyle leaves the style with
// its owner, so the style must outlive the button.
QPushButton* MakePushButton(const ControlTemplate& control, QWidget* parent) {
    auto* button = new QPushButton(QString::fromStdString(control.text), parent);
    button->setAutoDefault(true);
    button->setDefault(control.kind == ControlKind::DefaultPushButton);
    button->setStyle(PushButtonStyle());
    return button;
}

QLabel* MakeStaticText(const ControlTemplate& control, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(control.text), parent);
    // Qt would otherwise guess the format, and a text that looks like markup would lose its tags.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* MakeStaticIcon(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QProgressBar* MakeProgressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);  // a new progress bar runs from 0 to 100
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

QPlainTextEdit* MakeReadOnlyEdit(QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    // This comes before the interaction flags are set below, because setReadOnly replaces those
    // flags with its own.
    edit->setReadOnly(true);
    edit->setFrameShape(QFrame::StyledPanel);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // With no horizontal scroll bar, a word wider than the edit could not be reached, so it may
    // break anywhere when no word boundary fits.
    edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A text cursor the keys move: it marks the focus, and Ctrl+Home and
    // Ctrl+End go to the start and the end of the text.
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return edit;
}

QListWidget* MakeSortedListBox(QWidget* parent) {
    auto* list = new QListWidget(parent);
    // Entries go to their sorted place through AddSortedEntry.
    list->setSortingEnabled(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

// Each control becomes a direct child of the dialog, radio buttons included. Qt makes radio
// buttons with the same parent exclusive, which is why they need no button group and are not put
// inside the group box.
QWidget* MakeControl(const ControlTemplate& control, QWidget* parent) {
    const QString text = QString::fromStdString(control.text);
    switch (control.kind) {
        case ControlKind::DefaultPushButton:
        case ControlKind::PushButton:
            return MakePushButton(control, parent);
        case ControlKind::StaticText:
            return MakeStaticText(control, parent);
        case ControlKind::StaticIcon:
            return MakeStaticIcon(parent);
        case ControlKind::GroupBox:
            return new QGroupBox(text, parent);
        case ControlKind::AutoRadioButton:
            return new QRadioButton(text, parent);
        case ControlKind::ProgressBar:
            return MakeProgressBar(parent);
        case ControlKind::ReadOnlyEdit:
            return MakeReadOnlyEdit(parent);
        case ControlKind::SortedListBox:
            return MakeSortedListBox(parent);
    }
    // Every ControlKind returns above, so only a value outside the enum gets here. BuildDialog
    // uses the result unchecked, so it must not be null.
    return new QWidget(parent);
}

Qt::WindowFlags TemplateWindowFlags(const DialogTemplate& dialogTemplate) {
    // A task-bar window is a top-level window of its own, not a transient dialog.
    Qt::WindowFlags flags = dialogTemplate.taskbarWindow ? Qt::Window : Qt::Dialog;
    // CustomizeWindowHint switches off the default title bar hints. The window then has a title
    // alone, unless the template asks for the system menu and close box.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (dialogTemplate.systemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

// A tab stop takes focus by Tab and by click. Without one, a widget that Tab could reach keeps
// only the click, while one that Tab never reached, such as a label, keeps the policy it had.
void ApplyTabStop(const ControlTemplate& control, QWidget& widget) {
    if (control.tabStop) {
        widget.setFocusPolicy(Qt::StrongFocus);
    } else if (widget.focusPolicy() & Qt::TabFocus) {
        widget.setFocusPolicy(Qt::ClickFocus);
    }
}

}  // namespace

QFont TemplateFont(const DialogTemplate& dialogTemplate) {
    const QString family = QString::fromStdString(dialogTemplate.fontFamily);
    QFont font = QFontDatabase::hasFamily(family)
                     ? QFont(family)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Set for both choices, since the system font comes with a size of its own.
    font.setPointSize(dialogTemplate.fontPointSize);
    return font;
}

DialogUnits MeasureDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabetWidth = metrics.horizontalAdvance(QString::fromLatin1(kAlphabet));
    // An alphabet 312 pixels wide gives 312 / 26 = 12, then (12 + 1) / 2 = 6; one of 338 gives 13,
    // then 7. Both divisions drop the remainder, and the + 1 rounds a half up.
    return DialogUnits{(alphabetWidth / 26 + 1) / 2, metrics.height()};
}

// With base units 6 and 13, a 50 x 16 button becomes (300 + 2) / 4 = 75 by (208 + 4) / 8 = 26
// pixels. Position and size are rounded separately, so a right edge can differ by a pixel from the
// same edge converted on its own.
QRect MapDialogRect(const DialogUnits& units, int x, int y, int width, int height) {
    return QRect(MulDivRounded(x, units.baseX, 4), MulDivRounded(y, units.baseY, 8),
                 MulDivRounded(width, units.baseX, 4), MulDivRounded(height, units.baseY, 8));
}

// The font comes first because every pixel size below is derived from its metrics. The dialog owns
// the widgets; the returned map only points at them and is valid as long as they live.
BuiltDialog BuildDialog(const DialogTemplate& dialogTemplate, QDialog& dialog) {
    const QFont font = TemplateFont(dialogTemplate);
    const DialogUnits units = MeasureDialogUnits(font);
    // Changing window flags hides a window that is already visible, so the dialog is built before
    // it is shown.
    dialog.setWindowFlags(TemplateWindowFlags(dialogTemplate));
    // The controls inherit this font, so their texts match the units their rectangles are computed
    // with.
    dialog.setFont(font);
    dialog.setWindowTitle(QString::fromStdString(dialogTemplate.caption));
    dialog.setFixedSize(
        MapDialogRect(units, 0, 0, dialogTemplate.width, dialogTemplate.height).size());

    BuiltDialog built;
    std::vector<QWidget*> groupBoxes;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = MakeControl(control, &dialog);
        widget->setGeometry(
            MapDialogRect(units, control.x, control.y, control.width, control.height));
        ApplyTabStop(control, *widget);
        // Controls without an id are still created and shown, but can't be looked up. An id used
        // twice in one template would leave only the later widget in the map.
        if (control.id != kIdNone) {
            widget->setObjectName(QStringLiteral("control%1").arg(control.id));
            built.controls[control.id] = widget;
        }
        // Qt stacks a later child above earlier ones, and the Japanese licence template lists its
        // frame after the buttons and the edit.
        if (control.kind == ControlKind::GroupBox) groupBoxes.push_back(widget);
    }
    // A group box only draws a frame; the controls inside it must stay on top
    // of it to receive the mouse, whatever their place in the template.
    for (QWidget* groupBox : groupBoxes) groupBox->lower();
    return built;
}

// Walks to the first entry that sorts after the text, so the list must already be in this order.
// Adding "Beta" to "Alpha", "gamma" passes row 0 and stops at row 1.
int AddSortedEntry(QListWidget& listBox, const QString& text) {
    int row = 0;
    while (row < listBox.count()) {
        const QString entry = listBox.item(row)->text();
        const int order = QString::compare(text, entry, Qt::CaseInsensitive);
        // Entries that differ only in letter case are ordered by character code: "README" goes
        // before "Readme". An exact duplicate is not dropped; it goes after its equal.
        if (order < 0 || (order == 0 && QString::compare(text, entry) < 0)) break;
        ++row;
    }
    // Entries from this row on move down by one, so row numbers returned earlier may no longer
    // fit.
    listBox.insertItem(row, text);
    return row;
}

}  // namespace res
