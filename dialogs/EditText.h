// SPDX-License-Identifier: MIT
#pragma once
// Texts for the read-only text boxes of the dialogs.

#include <string>

#include <QString>

namespace dialogs {

// The updater's report and licence texts end their lines with CR LF; a text
// box shows each such line once (a line end is a plain LF there).
inline QString ToEditText(const std::string& text) {
    QString editText = QString::fromStdString(text);
    editText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return editText;
}

}  // namespace dialogs
