#pragma once
// Turns a dialog template into Qt widgets at absolute positions. Dialog units
// are converted with the template font's metrics as Windows does:
// x * average character width / 4, y * character height / 8.

#include <map>

#include <QWidget>

#include "res/DialogTemplate.h"

class QDialog;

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

}  // namespace res
