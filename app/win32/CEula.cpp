// SPDX-License-Identifier: MIT
#include "app/win32/CEula.h"

#include <utility>

#include "dialogs/DialogResult.h"
#include "dialogs/LicenceText.h"
#include "platform/FilePaths.h"
#include "platform/TextDecoding.h"
#include "res/DialogTemplate.h"

// Shows a licence file and reports whether the user accepted it. DoModal loads the text before it
// runs the dialog, OnInitDialog fills the controls from the stored strings, and OnOK turns the
// radio choice into the result that DoModal hands back.
CEula::CEula(HWND parent, int templateId, std::string caption, std::string licenceFile)
    : Win32Dialog(templateId, res::kEulaEnglish),
      m_parent(parent),
      m_caption(std::move(caption)),
      m_licenceFile(std::move(licenceFile)) {}

CEula::~CEula() = default;

int CEula::DoModal() {
    // Read first: a licence that cannot be read ends the dialog unseen.
    std::string fileText;
    if (!platform::ReadPackageTextFile(platform::FindPackageFile(m_licenceFile), fileText)) {
        return dialogs::kResultCancel;
    }
    m_licenceText = dialogs::JoinLicenceLines(fileText);
    // Whatever else ends the dialog counts as a refusal, so callers see two results only.
    return RunModal(m_parent) == dialogs::kResultOk ? dialogs::kResultOk : dialogs::kResultCancel;
}

bool CEula::OnInitDialog() {
    SetCaptionText(m_caption);
    ::CheckRadioButton(Handle(), res::kIdAccept, res::kIdDecline, res::kIdDecline);
    SetItemText(res::kIdLicenceText, m_licenceText);
    return true;
}

void CEula::OnOK() {
    // Pressing OK is not consent by itself: with Decline still checked it ends the dialog as
    // cancelled.
    const bool accepted = ::IsDlgButtonChecked(Handle(), res::kIdAccept) == BST_CHECKED;
    EndModal(accepted ? dialogs::kResultOk : dialogs::kResultCancel);
}
