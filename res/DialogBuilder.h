// SPDX-License-Identifier: MIT
#pragma once
// Turns a dialog template into Qt widgets at absolute positions. Dialog units
// are converted with the template font's metrics as Windows does:
// x * average character width / 4, y * character height / 8.

#include <map>

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QWidget>

#include "res/DialogTemplate.h"

class QDialog;
class QListWidget;

namespace res {

struct BuiltDialog {
    std::map<int, QWidget*> controls;  // by control id (controls without id are not listed)
    QWidget* Control(int id) const {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : it->second;
    }
};

// Sets the dialog's fixed size, caption, font and window flags from the
// template and creates its controls as children.
BuiltDialog BuildDialog(const DialogTemplate& dialogTemplate, QDialog& dialog);

// The application icon (icon resource 128).
QIcon ApplicationIcon();

// Dialog base units in pixels: the average character width and the character
// height of a dialog's font.
struct DialogUnits {
    int baseX;
    int baseY;
};

// The font a template's dialog is drawn with: the named font, or the desktop's
// UI font at the template's point size when the named one is not installed.
QFont TemplateFont(const DialogTemplate& dialogTemplate);

// Base units of a font, measured the way Windows measures a dialog font.
DialogUnits MeasureDialogUnits(const QFont& font);

// A rectangle in dialog units converted to pixels (rounded like MulDiv).
QRect MapDialogRect(const DialogUnits& units, int x, int y, int width, int height);

// Adds an entry to a sorted list box at its sorted place (letter case ignored,
// as a Windows sorted list box does) and returns its row.
int AddSortedEntry(QListWidget& listBox, const QString& text);

}  // namespace res
