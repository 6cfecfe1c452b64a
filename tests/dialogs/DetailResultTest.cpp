// SPDX-License-Identifier: MIT
#include "dialogs/CDetailResult.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "res/DialogTemplate.h"
#include "tests/dialogs/ModalDriver.h"
#include "tests/support/PackageScratch.h"

namespace {

using dialogtest::ControlOf;
using dialogtest::WhenModal;

// Runs CDetailResult modally against tables of cases and checks its caption, its text and its
// return value. Each action is queued with WhenModal before DoModal, because DoModal blocks until
// the dialog closes. The action then runs inside the dialog's own event loop, copies what it sees
// into locals and closes the dialog; the expectations follow once DoModal has returned.
struct CaptionCase {
    const char* lang;
    const char* caption;
};

TEST(DetailResult, CaptionFollowsTheSystemLanguage) {
    // jam_JM begins with the letters ja but names another language, so a bare prefix test would
    // give it the Japanese caption.
    const CaptionCase cases[] = {
        {"ja_JP.UTF-8", "詳細結果"},    {"ja", "詳細結果"},
        {"C.UTF-8", "Detailed Result"}, {"en_US.UTF-8", "Detailed Result"},
        {"jam_JM", "Detailed Result"},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.lang);
        const packagetest::EnvGuard language = packagetest::EnvGuard::Lang(c.lang);
        CDetailResult dialog(nullptr, "");
        QString caption;
        WhenModal<CDetailResult>([&](CDetailResult& shown) {
            caption = shown.windowTitle();
            ControlOf<QPushButton>(shown, res::kIdOk)->click();
        });
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
    }
}

TEST(DetailResult, ShowsTheReportLineByLine) {
    const struct {
        std::string report;
        QString shown;
    } cases[] = {
        {"", ""},
        {"Model: PX-1\r\nSN0001 updated\r\n", "Model: PX-1\nSN0001 updated\n"},
        {"機種: PX-1\r\n", "機種: PX-1\n"},
    };
    for (const auto& c : cases) {
        CDetailResult dialog(nullptr, c.report);
        QString shown;
        bool readOnly = false;
        WhenModal<CDetailResult>([&](CDetailResult& open) {
            auto* edit = ControlOf<QPlainTextEdit>(open, res::kIdDetailText);
            shown = edit->toPlainText();
            readOnly = edit->isReadOnly();
            open.close();
        });
        // Closing the window gives 2, where the OK button gives 1.
        EXPECT_EQ(dialog.DoModal(), 2);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(readOnly);
    }
}

}  // namespace
