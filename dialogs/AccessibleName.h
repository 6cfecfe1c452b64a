// SPDX-License-Identifier: MIT
#pragma once
// The name assistive technology reads for a control that has no caption of
// its own (a text box, a list), in the dialog's language.

#include <QString>
#include <QWidget>

#include "platform/Wording.h"

namespace dialogs {

inline void SetAccessibleName(QWidget* control, const platform::Wording& name, bool japanese) {
    if (control != nullptr) {
        control->setAccessibleName(QString::fromStdString(platform::InLanguage(name, japanese)));
    }
}

}  // namespace dialogs
