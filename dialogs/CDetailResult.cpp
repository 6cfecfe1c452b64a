// SPDX-License-Identifier: MIT
#include "dialogs/CDetailResult.h"

#include <utility>

#include <QPlainTextEdit>
#include <QPushButton>

#include "dialogs/AccessibleName.h"
#include "dialogs/DialogResult.h"
#include "dialogs/EditText.h"
#include "platform/Locale.h"

namespace {

// Builds a dialog from a resource template, fills it with a stored report and runs it modally. The
// constructor creates the controls and connects OK; DoModal then sets the caption and text before
// exec, so both are in place when the window appears.
constexpr platform::Wording kReportName{"Update report", "更新の結果"};

}  // namespace

CDetailResult::CDetailResult(QWidget* parent, std::string text)
    : QDialog(parent), m_text(std::move(text)) {
    m_controls = res::BuildDialog(*res::FindTemplate(res::kDetailResult), *this);
    if (auto* ok = qobject_cast<QPushButton*>(m_controls.Control(res::kIdOk))) {
        connect(ok, &QPushButton::clicked, this, [this] { done(dialogs::kResultOk); });
    }
}

CDetailResult::~CDetailResult() = default;

int CDetailResult::DoModal() {
    OnInitDialog();
    // OK ends exec with 1 through done. Esc or the close box ends it with Qt's own 0, which is
    // mapped to 2 here.
    return exec() == dialogs::kResultOk ? dialogs::kResultOk : dialogs::kResultCancel;
}

void CDetailResult::OnInitDialog() {
    const char* caption = platform::IsJapaneseSystem() ? "詳細結果" : "Detailed Result";
    setWindowTitle(QString::fromUtf8(caption));
    if (auto* edit = qobject_cast<QPlainTextEdit*>(m_controls.Control(res::kIdDetailText))) {
        edit->setPlainText(dialogs::ToEditText(m_text));
    }
    dialogs::SetAccessibleName(m_controls.Control(res::kIdDetailText), kReportName,
                               platform::IsJapaneseSystem());
}
