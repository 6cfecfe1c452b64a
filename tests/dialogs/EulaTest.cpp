// SPDX-License-Identifier: MIT
#include "dialogs/CEula.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "res/DialogTemplate.h"
#include "tests/dialogs/ModalDriver.h"
#include "tests/support/PackageScratch.h"

namespace {

using dialogtest::ControlOf;
using dialogtest::WhenModal;

// The user's choices, in order, before pressing a button.
enum class Step { Accept, Decline, PressOk, CloseBox };

// expected is what DoModal returns: 1 for an accepted licence, 2 for every other way out.
struct ChoiceCase {
    const char* name;
    std::vector<Step> steps;
    int expected;
};

// The choice that stands when OK is pressed decides, not the first one made. Closing the window
// gives 2 even with Accept chosen.
const ChoiceCase kChoiceCases[] = {
    {"ok without a choice", {Step::PressOk}, 2},
    {"accept", {Step::Accept, Step::PressOk}, 1},
    {"accept then decline", {Step::Accept, Step::Decline, Step::PressOk}, 2},
    {"decline then accept", {Step::Decline, Step::Accept, Step::PressOk}, 1},
    {"accept then close box", {Step::Accept, Step::CloseBox}, 2},
};

// Clicks the real controls, so the dialog's own handlers run as they would for a user. PressOk and
// CloseBox end the dialog, so a step list has them last.
void Perform(QDialog& dialog, const std::vector<Step>& steps) {
    for (Step step : steps) {
        switch (step) {
            case Step::Accept:
                ControlOf<QRadioButton>(dialog, res::kIdAccept)->click();
                break;
            case Step::Decline:
                ControlOf<QRadioButton>(dialog, res::kIdDecline)->click();
                break;
            case Step::PressOk:
                ControlOf<QPushButton>(dialog, res::kIdOk)->click();
                break;
            case Step::CloseBox:
                dialog.close();
                break;
        }
    }
}

// The parameter is the dialog's template id, so each TEST_P below runs once for each layout. Every
// run gets a new fixture and with it a scratch directory of its own.
class EulaTest : public testing::TestWithParam<int> {
protected:
    packagetest::ScratchDir m_package;
};

TEST_P(EulaTest, ResultFollowsTheUsersChoice) {
    const std::string licence = m_package.Write("licence.txt", "Terms\n").string();
    for (const ChoiceCase& c : kChoiceCases) {
        SCOPED_TRACE(c.name);
        CEula eula(nullptr, GetParam(), "Title", licence);
        bool declinePreselected = false;
        WhenModal<CEula>([&](CEula& shown) {
            // Read before Perform, whose clicks would change the initial choice.
            declinePreselected = ControlOf<QRadioButton>(shown, res::kIdDecline)->isChecked();
            Perform(shown, c.steps);
        });
        EXPECT_EQ(eula.DoModal(), c.expected);
        EXPECT_TRUE(declinePreselected);
    }
}

TEST_P(EulaTest, ShowsTheCaptionAndTheLicenceText) {
    // The last line has no line end on purpose: the licence text gains a CR LF there, while the
    // text box reports each line end as a single \n.
    const std::string licence = m_package.Write("licence.txt", "First\r\nSecond").string();
    CEula eula(nullptr, GetParam(), "Printer Update 2.0", licence);
    QString caption;
    QString shownText;
    WhenModal<CEula>([&](CEula& shown) {
        caption = shown.windowTitle();
        shownText = ControlOf<QPlainTextEdit>(shown, res::kIdLicenceText)->toPlainText();
        shown.reject();  // the Esc key
    });
    EXPECT_EQ(eula.DoModal(), 2);
    EXPECT_EQ(caption, QStringLiteral("Printer Update 2.0"));
    EXPECT_EQ(eula.GetLicenceText(), "First\r\nSecond\r\n");
    EXPECT_EQ(shownText, QStringLiteral("First\nSecond\n"));
}

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    int m_shown = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++m_shown;
        // Returning false passes the event on, so counting does not alter how the dialog behaves.
        return false;
    }
};

// No WhenModal action is queued here, so a dialog that did open would wait for input and hang the
// test instead of failing it.
TEST_P(EulaTest, UnreadableLicenceFileCancelsWithoutShowing) {
    const std::string missing = (m_package.Path() / "missing.txt").string();
    // A directory is a path that exists and still cannot be read as a licence, unlike the missing
    // file.
    const std::string directory = m_package.Path().string();
    for (const std::string& licence : {missing, directory}) {
        SCOPED_TRACE(licence);
        CEula eula(nullptr, GetParam(), "Title", licence);
        ShowCounter counter;
        // Installed before DoModal so that even a brief showing is counted.
        eula.installEventFilter(&counter);
        EXPECT_EQ(eula.DoModal(), 2);
        EXPECT_EQ(counter.m_shown, 0);
    }
}

// A licence file that is no proper text: NUL bytes, no line end at all, one
// long line. The dialog still shows all of it. (A line of a megabyte shows
// too, but laying it out takes the text box minutes.)
TEST_P(EulaTest, ShowsALicenceWithNulBytesAndNoLineEnds) {
    const std::string longLine(64 * 1024, 'y');
    // The length is given because a string built from the literal alone would stop at the first
    // NUL. It is 5 for Terms, 1 NUL, 2 for of, 2 NULs and 3 for use, 13 in all.
    const std::string withNul("Terms\0of\0\0use", 13);
    const std::string fileText = withNul + longLine + "end";
    const std::string licence = m_package.Write("licence.txt", fileText).string();
    CEula eula(nullptr, GetParam(), "Title", licence);
    QString shownText;
    WhenModal<CEula>([&](CEula& shown) {
        shownText = ControlOf<QPlainTextEdit>(shown, res::kIdLicenceText)->toPlainText();
        Perform(shown, {Step::Accept, Step::PressOk});
    });
    EXPECT_EQ(eula.DoModal(), 1);
    EXPECT_EQ(eula.GetLicenceText(), fileText + "\r\n");
    // The file is plain ASCII, so each byte, NULs included, must show as one character: 13 + 65536
    // + 3 = 65552, plus one for the added line end. How a NUL looks is left open; only the length
    // and the text around the NULs are checked.
    EXPECT_EQ(shownText.size(), static_cast<qsizetype>(fileText.size() + 1));
    EXPECT_TRUE(shownText.startsWith(QStringLiteral("Terms")));
    EXPECT_TRUE(shownText.contains(QStringLiteral("use") + QString::fromStdString(longLine)));
    EXPECT_TRUE(shownText.endsWith(QStringLiteral("end\n")));
}

// On a file system that tells letter case apart, opening license.txt directly would fail, since
// the file on disk is License.TXT. The dialog has to look the name up without regard to case.
TEST_P(EulaTest, FindsALicenceFileWrittenInOtherLetterCase) {
    m_package.Write("License.TXT", "Terms\n");
    CEula eula(nullptr, GetParam(), "Title", (m_package.Path() / "license.txt").string());
    WhenModal<CEula>([](CEula& shown) { Perform(shown, {Step::Accept, Step::PressOk}); });
    EXPECT_EQ(eula.DoModal(), 1);
    EXPECT_EQ(eula.GetLicenceText(), "Terms\r\n");
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, EulaTest,
                         testing::Values(res::kEulaEnglish, res::kEulaJapanese));

struct LinesCase {
    const char* name;
    std::string fileText;
    std::string expected;
};

// LF and CR LF both end a line and come out as one CR LF, and a last line without an end gets one.
// A CR with no LF after it is ordinary text, so a\rb\n becomes a\rb\r\n. An empty file has no
// lines and stays empty, whereas a file holding just a line end keeps its one empty line.
TEST(EulaLicenceText, EveryLineEndsWithOneCrLf) {
    const LinesCase cases[] = {
        {"empty file", "", ""},
        {"LF line ends", "one\ntwo\n", "one\r\ntwo\r\n"},
        {"CR LF line ends not doubled", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
        {"last line without line end", "one\ntwo", "one\r\ntwo\r\n"},
        {"one line without line end", "only", "only\r\n"},
        {"empty lines kept", "one\n\n\nfour\n", "one\r\n\r\n\r\nfour\r\n"},
        {"only a line end", "\r\n", "\r\n"},
        {"mixed line ends", "a\r\nb\nc", "a\r\nb\r\nc\r\n"},
        {"CR not before LF stays", "a\rb\n", "a\rb\r\n"},
        {"Japanese text", "第1条\r\n本契約", "第1条\r\n本契約\r\n"},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CEula::JoinLicenceLines(c.fileText), c.expected);
    }
}

}  // namespace
