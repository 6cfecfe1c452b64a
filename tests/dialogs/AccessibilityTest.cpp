// SPDX-License-Identifier: MIT
// The dialogs as assistive technology and the keyboard meet them: the names
// read through Qt's accessibility interface, a focus mark at every Tab stop,
// and Ctrl+Home / Ctrl+End in the licence text.

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/CDetailResult.h"
#include "dialogs/CEula.h"
#include "dialogs/CFileSelect.h"
#include "res/DialogTemplate.h"
#include "tests/dialogs/ModalDriver.h"
#include "tests/support/PackageScratch.h"

namespace {

using dialogtest::ControlOf;
using dialogtest::WhenModal;

// Drives the licence, report and file dialogs the way a screen reader or a keyboard user would. A
// callback handed to WhenModal before DoModal works on the shown dialog, stores what it saw in
// locals and closes the dialog with reject, so that DoModal returns and the checks can run.
// Accessible names are read through Qt's interface object for the control; where there is none the
// name is empty, and the comparison fails instead of a null pointer being used. The suites repeat
// their tests for the English and the Japanese templates.
QString AccessibleName(QWidget* control) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

struct NameCase {
    const char* lang;
    int eulaTemplate;
    int fileTemplate;
    const char* licence;
    const char* report;
    const char* fileList;
};

// Googletest builds a new fixture for each parameter, so each language gets its own folder, which
// lasts as long as the dialogs that use it.
class DialogNames : public testing::TestWithParam<NameCase> {
protected:
    packagetest::ScratchDir m_package;
};

TEST_P(DialogNames, TextsAndListsHaveNamesInTheDialogsLanguage) {
    const NameCase& c = GetParam();
    // Set before any dialog is built. The report dialog is given no template number, so the locale
    // is all that differs for it between the two cases.
    const auto language = packagetest::EnvGuard::Lang(c.lang);
    const std::string licence = m_package.Write("licence.txt", "Terms\n").string();

    CEula eula(nullptr, c.eulaTemplate, "Title", licence);
    QString licenceName;
    // Has to be registered before DoModal, which does not return until the dialog is closed. The
    // name is copied out for the check afterwards.
    WhenModal<CEula>([&](CEula& shown) {
        licenceName = AccessibleName(ControlOf<QWidget>(shown, res::kIdLicenceText));
        shown.reject();
    });
    eula.DoModal();
    EXPECT_EQ(licenceName, QString::fromUtf8(c.licence));

    CDetailResult detail(nullptr, "report");
    QString reportName;
    WhenModal<CDetailResult>([&](CDetailResult& shown) {
        reportName = AccessibleName(ControlOf<QWidget>(shown, res::kIdDetailText));
        shown.reject();
    });
    detail.DoModal();
    EXPECT_EQ(reportName, QString::fromUtf8(c.report));

    // This dialog is not shown at all: the list must have its name from construction on.
    CFileSelect files(nullptr, c.fileTemplate, 0);
    EXPECT_EQ(AccessibleName(ControlOf<QWidget>(files, res::kIdFileList)),
              QString::fromUtf8(c.fileList));
}

// Each row pairs a locale with the templates of the same language; the expected names are UTF-8
// and are converted before comparing.
INSTANTIATE_TEST_SUITE_P(
    Languages, DialogNames,
    testing::Values(NameCase{"C", res::kEulaEnglish, res::kFileSelectEnglish,
                             "License agreement text", "Update report", "Firmware files"},
                    NameCase{"ja_JP.UTF-8", res::kEulaJapanese, res::kFileSelectJapanese,
                             "使用許諾契約の本文", "更新の結果", "ファームウェア ファイル"}));

// A licence long enough to scroll.
std::string LongLicence() {
    std::string text;
    for (int line = 1; line <= 300; ++line) text += "Clause " + std::to_string(line) + "\n";
    return text;
}

// The parameter is the number of the licence dialog's template.
class LicenceKeyboard : public testing::TestWithParam<int> {
protected:
    packagetest::ScratchDir m_package;
};

TEST_P(LicenceKeyboard, CtrlEndAndCtrlHomeJumpInTheLicenceText) {
    CEula eula(nullptr, GetParam(), "Title",
               m_package.Write("licence.txt", LongLicence()).string());
    // The starting values are failing ones, so the test cannot pass if the callback does not run.
    bool endShown = false;
    bool startShown = false;
    int scrolledTo = 0;
    WhenModal<CEula>([&](CEula& shown) {
        auto* text = ControlOf<QPlainTextEdit>(shown, res::kIdLicenceText);
        text->setFocus(Qt::TabFocusReason);
        // The cursor at the end of the text, on the screen.
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
        // Read before Ctrl+Home, which takes the scroll bar back to 0.
        scrolledTo = text->verticalScrollBar()->value();
        // Both halves are needed: the cursor could reach the end of the text while the view stayed
        // where it was.
        endShown =
            text->textCursor().atEnd() && text->viewport()->rect().contains(text->cursorRect());
        QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier);
        startShown = text->textCursor().atStart() && text->verticalScrollBar()->value() == 0;
        shown.reject();
    });
    eula.DoModal();
    // A QPlainTextEdit scrolls by lines, not pixels, so the value can be set against the 300
    // clauses.
    EXPECT_GT(scrolledTo, 250);  // of some 290 lines
    EXPECT_TRUE(endShown);
    EXPECT_TRUE(startShown);
}

// Each control the Tab key reaches looks different while it has the focus
// than after the focus moved on.
TEST_P(LicenceKeyboard, EveryTabStopShowsAFocusMark) {
    CEula eula(nullptr, GetParam(), "Title",
               m_package.Write("licence.txt", LongLicence()).string());
    // A blinking cursor could make two pictures differ by timing alone and hide a missing focus
    // mark.
    QApplication::setCursorFlashTime(0);  // a text cursor that does not blink
    std::vector<QWidget*> stops;
    std::vector<QWidget*> unmarked;
    WhenModal<CEula>([&](CEula& shown) {
        // Keys go to the focus widget of the active window: wait until the
        // dialog is that window (a loaded machine shows it later).
        shown.activateWindow();
        // Without a focus widget the key presses below would have no target. The dialog must still
        // be closed before leaving, or DoModal would not return.
        if (!QTest::qWaitForWindowActive(&shown) || QApplication::focusWidget() == nullptr) {
            ADD_FAILURE() << "the licence dialog never took the keyboard focus";
            shown.reject();
            return;
        }
        // With three stops the fourth press comes back to the first one, which ends the loop. The
        // limit of six keeps a dialog with more stops from holding the test up.
        for (int press = 0; press < 6; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            if (std::find(stops.begin(), stops.end(), focused) != stops.end()) break;
            stops.push_back(focused);
            // The picture covers the control's own area only, so a mark drawn outside it would not
            // count.
            const QImage withFocus = focused->grab().toImage();
            // Moves the focus on so that the same control can be pictured without it. Equal
            // pictures mean it shows no mark.
            QTest::keyClick(focused, Qt::Key_Tab);
            if (focused->grab().toImage() == withFocus) unmarked.push_back(focused);
            // Returns to the control just examined, so the next Tab reaches its neighbour and does
            // not skip one. The key goes to the widget that has the focus now, which is no longer
            // the examined one.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        }
        shown.reject();
    });
    eula.DoModal();
    EXPECT_EQ(stops.size(), 3u);
    // Reported after the dialog has closed, one failure per control, so a single run names them
    // all.
    for (QWidget* widget : unmarked)
        ADD_FAILURE() << "no focus mark on " << widget->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Templates, LicenceKeyboard,
                         testing::Values(res::kEulaEnglish, res::kEulaJapanese));

}  // namespace
