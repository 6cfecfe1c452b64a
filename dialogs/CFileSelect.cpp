// SPDX-License-Identifier: MIT
#include "dialogs/CFileSelect.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "config/CConfig.h"
#include "config/Codes.h"
#include "config/FirmwareList.h"
#include "config/MessageFormat.h"
#include "dialogs/AccessibleName.h"
#include "dialogs/DialogResult.h"
#include "platform/Locale.h"

namespace {

// The message box title: the program file's name without its extension.
constexpr platform::Wording kFileListName{"Firmware files", "ファームウェア ファイル"};

// Only the last extension is dropped: "tool.v2.bin" gives "tool.v2".
QString ProgramName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

}  // namespace

// Creates the controls only; the list stays empty until DoModal runs OnInitDialog, which reads the
// names for m_condition.
CFileSelect::CFileSelect(QWidget* parent, int templateId, std::int32_t condition)
    : QDialog(parent), m_condition(condition) {
    const res::DialogTemplate* dialogTemplate = res::FindTemplate(templateId);
    // An unknown id falls back to the English template, and the list's accessible name takes its
    // language from the template actually used.
    if (dialogTemplate == nullptr) dialogTemplate = res::FindTemplate(res::kFileSelectEnglish);
    m_controls = res::BuildDialog(*dialogTemplate, *this);
    if (auto* ok = qobject_cast<QPushButton*>(m_controls.Control(res::kIdOk))) {
        connect(ok, &QPushButton::clicked, this, &CFileSelect::OnOK);
    }
    if (auto* cancel = qobject_cast<QPushButton*>(m_controls.Control(res::kIdCancel))) {
        connect(cancel, &QPushButton::clicked, this, [this] { done(dialogs::kResultCancel); });
    }
    dialogs::SetAccessibleName(m_controls.Control(res::kIdFileList), kFileListName,
                               dialogTemplate->id == res::kFileSelectJapanese);
}

CFileSelect::~CFileSelect() = default;

int CFileSelect::DoModal() {
    OnInitDialog();
    // Esc or the close box makes exec return Qt's 0, so everything except 1 becomes 2.
    return exec() == dialogs::kResultOk ? dialogs::kResultOk : dialogs::kResultCancel;
}

void CFileSelect::OnInitDialog() {
    CConfig config;
    config.Load();
    setWindowTitle(QString::fromStdString(config.GetMessageText(msg::kFileChoiceCaption)));

    auto* listBox = qobject_cast<QListWidget*>(m_controls.Control(res::kIdFileList));
    // The dialog still opens without a list, but OnOK then does nothing and the user can only
    // cancel or close.
    if (listBox == nullptr) return;
    for (const std::string& name : SplitFirmwareList(config.GetFirmwareList(m_condition),
                                                        config.GetFileCount(m_condition))) {
        res::AddSortedEntry(*listBox, QString::fromStdString(name));
    }
    // Done after the loop, once all entries are in place, so OK works without a click first. An
    // empty list has no current item, which OnOK checks for.
    if (listBox->count() > 0) listBox->setCurrentRow(0);
}

void CFileSelect::OnOK() {
    auto* listBox = qobject_cast<QListWidget*>(m_controls.Control(res::kIdFileList));
    // With nothing listed there is nothing to confirm; Cancel stays available.
    if (listBox == nullptr || listBox->currentItem() == nullptr) return;

    CConfig config;
    // Stored before the question is answered, so a refused name stays here until the next OK
    // replaces it. That is why the name counts only after result 1.
    m_selectedFile = listBox->currentItem()->text().toStdString();
    const std::string question =
        FormatMessageText(config.GetMessageText(msg::kConfirmFile), m_selectedFile);
    QMessageBox box(QMessageBox::Warning, ProgramName(), QString::fromStdString(question),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    // By default a message box guesses the format; a name or message holding something like "<b>"
    // could then be drawn as markup instead of shown literally.
    box.setTextFormat(Qt::PlainText);
    if (platform::IsJapaneseSystem()) {
        // The buttons as a Japanese system labels them.
        box.button(QMessageBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
    }
    // Any other answer leaves this dialog open with its selection, so the user can pick another
    // file.
    if (box.exec() == QMessageBox::Ok) done(dialogs::kResultOk);
}
