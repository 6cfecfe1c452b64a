// SPDX-License-Identifier: MIT
#include "dialogs/CEula.h"

#include <utility>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dialogs/AccessibleName.h"
#include "dialogs/DialogResult.h"
#include "dialogs/EditText.h"
#include "dialogs/LicenceText.h"
#include "platform/FilePaths.h"
#include "platform/TextDecoding.h"

namespace {

// Builds an agreement dialog from a template, fills it from a package file and turns the radio
// buttons into a result. The constructor only stores the file name; DoModal reads the file through
// OnInitDialog before exec, so an unreadable one ends the call without a window. The OK button
// leads to OnOK, the one place that can produce result 1.
constexpr platform::Wording kLicenceTextName{"License agreement text", "使用許諾契約の本文"};

}  // namespace

CEula::CEula(QWidget* parent, int templateId, std::string caption, std::string licenceFile)
    : QDialog(parent), m_caption(std::move(caption)), m_licenceFile(std::move(licenceFile)) {
    const res::DialogTemplate* dialogTemplate = res::FindTemplate(templateId);
    // An unknown id gets the English template. The accessible name below follows the template
    // found, not the id asked for, so the two stay in one language.
    if (dialogTemplate == nullptr) dialogTemplate = res::FindTemplate(res::kEulaEnglish);
    m_controls = res::BuildDialog(*dialogTemplate, *this);
    if (auto* ok = qobject_cast<QPushButton*>(m_controls.Control(res::kIdOk))) {
        connect(ok, &QPushButton::clicked, this, &CEula::OnOK);
    }
    dialogs::SetAccessibleName(m_controls.Control(res::kIdLicenceText), kLicenceTextName,
                               dialogTemplate->id == res::kEulaJapanese);
}

CEula::~CEula() = default;

int CEula::DoModal() {
    if (!OnInitDialog()) return dialogs::kResultCancel;
    return exec() == dialogs::kResultOk ? dialogs::kResultOk : dialogs::kResultCancel;
}

std::string CEula::JoinLicenceLines(const std::string& fileText) {
    return dialogs::JoinLicenceLines(fileText);
}

// False when the licence cannot be read: the dialog then ends unseen.
bool CEula::OnInitDialog() {
    setWindowTitle(QString::fromStdString(m_caption));
    if (auto* decline = qobject_cast<QRadioButton*>(m_controls.Control(res::kIdDecline))) {
        // Set at the start of each run, so pressing OK without choosing declines.
        decline->setChecked(true);
    }
    std::string fileText;
    if (!platform::ReadPackageTextFile(platform::FindPackageFile(m_licenceFile), fileText)) {
        return false;
    }
    m_licenceText = JoinLicenceLines(fileText);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(m_controls.Control(res::kIdLicenceText))) {
        edit->setPlainText(dialogs::ToEditText(m_licenceText));
    }
    return true;
}

void CEula::OnOK() {
    auto* accept = qobject_cast<QRadioButton*>(m_controls.Control(res::kIdAccept));
    // A missing accept button counts as declined: only a checked one gives 1.
    done(accept != nullptr && accept->isChecked() ? dialogs::kResultOk : dialogs::kResultCancel);
}
