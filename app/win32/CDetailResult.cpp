// SPDX-License-Identifier: MIT
#include "app/win32/CDetailResult.h"

#include <utility>

#include "platform/Locale.h"
#include "res/DialogTemplate.h"

// Shows a report text in a modal dialog. The constructor takes the text over, DoModal blocks until
// the dialog ends, and OnInitDialog fills in the caption, Japanese or English by system, and the
// text.
CDetailResult::CDetailResult(HWND parent, std::string text)
    : Win32Dialog(res::kDetailResult, res::kDetailResult),
      m_parent(parent),
      m_text(std::move(text)) {}

CDetailResult::~CDetailResult() = default;

int CDetailResult::DoModal() { return RunModal(m_parent); }

bool CDetailResult::OnInitDialog() {
    SetCaptionText(platform::IsJapaneseSystem() ? "詳細結果" : "Detailed Result");
    SetItemText(res::kIdDetailText, m_text);
    return true;
}
