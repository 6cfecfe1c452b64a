// SPDX-License-Identifier: MIT
#pragma once
// Shows the report of the last interactive run in a read-only text box.

#include <string>

#include <QDialog>

#include "res/DialogBuilder.h"

class CDetailResult : public QDialog {
    Q_OBJECT

public:
    // text: the report, lines separated by CR LF (copied).
    CDetailResult(QWidget* parent, std::string text);
    ~CDetailResult() override;

    // Returns when the user closes the dialog: 1 by OK, 2 by the close box or Esc.
    int DoModal();

private:
    void OnInitDialog();

    std::string m_text;
    res::BuiltDialog m_controls;
};
