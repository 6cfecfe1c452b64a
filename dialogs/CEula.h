// SPDX-License-Identifier: MIT
#pragma once
// The licence agreement: shows a licence text file and asks the user to
// accept or decline it, decline preselected.

#include <string>

#include <QDialog>

#include "res/DialogBuilder.h"

class CEula : public QDialog {
    Q_OBJECT

public:
    // templateId: res::kEulaEnglish (103) or res::kEulaJapanese (131).
    CEula(QWidget* parent, int templateId, std::string caption, std::string licenceFile);
    ~CEula() override;

    // 1 when the user accepted; 2 when declined or closed, and at once
    // (without showing anything) when the licence file cannot be read.
    int DoModal();

    // The licence text as shown: every line followed by CR LF.
    const std::string& GetLicenceText() const { return m_licenceText; }

    // Joins the lines of a text file, each followed by CR LF. A line ends at
    // LF, with a CR directly before it; a last line without a line end counts.
    static std::string JoinLicenceLines(const std::string& fileText);

private:
    bool OnInitDialog();
    void OnOK();

    std::string m_caption;
    std::string m_licenceFile;
    std::string m_licenceText;
    res::BuiltDialog m_controls;
};
