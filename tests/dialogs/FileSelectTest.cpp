// SPDX-License-Identifier: MIT
#include "dialogs/CFileSelect.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "res/DialogTemplate.h"
#include "tests/dialogs/ModalDriver.h"
#include "tests/support/PackageScratch.h"

namespace {

using dialogtest::ControlOf;
using dialogtest::WhenModal;

// A package whose one condition offers the given RFM value and FILE_NUM.
std::string PackageIni(const std::string& rfm, int fileCount) {
    // rfm goes in unchanged, so the blanks and stray commas of a test case reach the code that
    // reads the file. In the tests below ERR19 turns up as the dialog's caption and ERR20 as the
    // question, with %s replaced by the chosen name.
    return "[CONFIG]\nTITLE=Update\nJAPANESE_EULA=ja.txt\nENGLISH_EULA=en.txt\nMODEL=PX-1\n"
           "CONDITION_NUM=1\n"
           "[PX-1]\nVID=FEED\nPID=FACE\n"
           "[CONDITION1]\nFILE_NUM=" +
           std::to_string(fileCount) + "\nRFM=" + rfm +
           "\n"
           "[ERRSCRIPT]\nERR19_EN=Choose a file\nERR19_JP=ファイルを選んでください\n"
           "ERR20_EN=Send %s to the printer?\nERR20_JP=%s を書き込みますか?\n";
}

// Reads the rows in the order shown, so comparing the result also checks the sorting. The texts
// are copied, which lets a test compare them after the dialog has closed.
QStringList Entries(const QListWidget& list) {
    QStringList entries;
    for (int row = 0; row < list.count(); ++row) entries << list.item(row)->text();
    return entries;
}

// The member order matters: m_workingDir needs the path of m_package, and as members are destroyed
// in reverse, it is gone before the scratch directory is. The tests run in English unless they set
// another language.
class FileSelectTest : public testing::Test {
protected:
    // Call it before making the dialog. A later call replaces the package, as the table test does
    // for each case.
    void WritePackage(const std::string& rfm, int fileCount) {
        m_package.Write("Refirm.ini", PackageIni(rfm, fileCount));
    }

    packagetest::ScratchDir m_package;
    packagetest::WorkingDirGuard m_workingDir{m_package.Path()};
    packagetest::EnvGuard m_language = packagetest::EnvGuard::Lang("C.UTF-8");
};

struct ListCase {
    const char* name;
    std::string rfm;
    int fileCount;
    QStringList expected;  // as listed, sorted
};

TEST_F(FileSelectTest, ListsTheFirstFileNumNamesSorted) {
    const ListCase cases[] = {
        {"reverse order with a blank", "v2.rfm, v1.rfm", 2, {"v1.rfm", "v2.rfm"}},
        {"trailing comma", "v2.rfm, v1.rfm,", 2, {"v1.rfm", "v2.rfm"}},
        {"FILE_NUM below the number of names", "c.rfm,b.rfm,a.rfm", 2, {"b.rfm", "c.rfm"}},
        {"two commas give an empty entry", "b.rfm,,a.rfm", 3, {"", "a.rfm", "b.rfm"}},
        {"fewer names than FILE_NUM", "b.rfm, a.rfm", 4, {"a.rfm", "b.rfm"}},
        {"blanks around names", "  b.rfm\t,  a b.rfm  ", 2, {"a b.rfm", "b.rfm"}},
        {"letter case ignored", "B.rfm,a.rfm,C.rfm", 3, {"a.rfm", "B.rfm", "C.rfm"}},
        {"empty RFM", "", 2, {}},
        {"FILE_NUM 0", "a.rfm,b.rfm", 0, {}},
        {"negative FILE_NUM", "a.rfm,b.rfm", -1, {}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        WritePackage(c.rfm, c.fileCount);
        CFileSelect dialog(nullptr, res::kFileSelectEnglish, 0);
        QStringList entries;
        // The marker tells a list with no current row from one whose current row has empty text,
        // which the two-commas case produces.
        QString current = QStringLiteral("(none)");
        WhenModal<CFileSelect>([&](CFileSelect& shown) {
            auto* list = ControlOf<QListWidget>(shown, res::kIdFileList);
            entries = Entries(*list);
            if (list->currentItem() != nullptr) current = list->currentItem()->text();
            ControlOf<QPushButton>(shown, res::kIdCancel)->click();
        });
        EXPECT_EQ(dialog.DoModal(), 2);
        EXPECT_EQ(entries, c.expected);
        // The first row after sorting is preselected, so OK works without a click in the list.
        EXPECT_EQ(current, c.expected.isEmpty() ? QStringLiteral("(none)") : c.expected.first());
    }
}

TEST_F(FileSelectTest, ConfirmedChoiceReturnsTheNameWithoutDirectory) {
    WritePackage("v2.rfm, v1.rfm", 2);
    // Both layouts give the English messages here: the system language picks the message, not the
    // template id.
    for (int templateId : {res::kFileSelectEnglish, res::kFileSelectJapanese}) {
        SCOPED_TRACE(templateId);
        CFileSelect dialog(nullptr, templateId, 0);
        QString caption, question, boxTitle;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        WhenModal<CFileSelect>([&](CFileSelect& shown) {
            caption = shown.windowTitle();
            // The box's action must be queued before OK is clicked, since the click returns only
            // after the box has closed. Until then the poll passes over the file dialog, which is
            // no QMessageBox.
            WhenModal<QMessageBox>([&](QMessageBox& box) {
                question = box.text();
                boxTitle = box.windowTitle();
                icon = box.icon();
                box.button(QMessageBox::Ok)->click();
            });
            ControlOf<QPushButton>(shown, res::kIdOk)->click();
        });
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_EQ(dialog.GetSelectedFile(), "v1.rfm");
        EXPECT_EQ(caption, QStringLiteral("Choose a file"));
        EXPECT_EQ(question, QStringLiteral("Send v1.rfm to the printer?"));
        EXPECT_EQ(icon, QMessageBox::Warning);
        EXPECT_EQ(boxTitle, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    }
}

TEST_F(FileSelectTest, JapaneseSystemTakesTheJapaneseMessages) {
    // Overrides the fixture's C.UTF-8; being a local, it ends before the fixture's own guard does.
    const packagetest::EnvGuard japanese = packagetest::EnvGuard::Lang("ja_JP.UTF-8");
    WritePackage("fw_b.rfm,fw_a.rfm", 2);
    CFileSelect dialog(nullptr, res::kFileSelectJapanese, 0);
    QString caption, question, cancelText;
    WhenModal<CFileSelect>([&](CFileSelect& shown) {
        caption = shown.windowTitle();
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            question = box.text();
            cancelText = box.button(QMessageBox::Cancel)->text();
            box.button(QMessageBox::Ok)->click();
        });
        ControlOf<QPushButton>(shown, res::kIdOk)->click();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(caption, QStringLiteral("ファイルを選んでください"));
    // Here %s stands at the start of the message, so the name must be put in wherever the marker
    // is.
    EXPECT_EQ(question, QStringLiteral("fw_a.rfm を書き込みますか?"));
    EXPECT_EQ(cancelText, QStringLiteral("キャンセル"));
}

TEST_F(FileSelectTest, CancelInTheConfirmationKeepsTheDialogOpen) {
    WritePackage("a.rfm,b.rfm,c.rfm", 3);
    CFileSelect dialog(nullptr, res::kFileSelectEnglish, 0);
    int questions = 0;
    bool openAfterCancel = false;
    QString selectedAfterCancel, secondQuestion;
    WhenModal<CFileSelect>([&](CFileSelect& shown) {
        auto* list = ControlOf<QListWidget>(shown, res::kIdFileList);
        auto* ok = ControlOf<QPushButton>(shown, res::kIdOk);
        // Row 1 is not the preselected row, so the later check can tell a kept selection from one
        // reset to the first row.
        list->setCurrentRow(1);
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            ++questions;
            box.button(QMessageBox::Cancel)->click();
        });
        ok->click();
        openAfterCancel = shown.isVisible();
        selectedAfterCancel = list->currentItem()->text();
        list->setCurrentRow(2);
        // WhenModal acts once, so the second question needs an action of its own.
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            ++questions;
            secondQuestion = box.text();
            box.button(QMessageBox::Ok)->click();
        });
        ok->click();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_TRUE(openAfterCancel);
    EXPECT_EQ(selectedAfterCancel, QStringLiteral("b.rfm"));
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(secondQuestion, QStringLiteral("Send c.rfm to the printer?"));
    EXPECT_EQ(dialog.GetSelectedFile(), "c.rfm");
}

TEST_F(FileSelectTest, OkOnAnEmptyListDoesNothing) {
    WritePackage("", 2);
    CFileSelect dialog(nullptr, res::kFileSelectEnglish, 0);
    bool openAfterOk = false;
    WhenModal<CFileSelect>([&](CFileSelect& shown) {
        ControlOf<QPushButton>(shown, res::kIdOk)->click();
        // The dialog must be not just visible but the active modal window, which rules out a
        // question box above it.
        openAfterOk = shown.isVisible() && QApplication::activeModalWidget() == &shown;
        ControlOf<QPushButton>(shown, res::kIdCancel)->click();
    });
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(dialog.GetSelectedFile(), "");
}

TEST_F(FileSelectTest, CloseBoxAndEscCancel) {
    WritePackage("a.rfm,b.rfm", 2);
    // reject is what QDialog calls for the Esc key, while close goes through the window's close
    // event; both must end in the cancel result.
    const std::function<void(CFileSelect&)> closers[] = {
        [](CFileSelect& shown) { shown.close(); },
        [](CFileSelect& shown) { shown.reject(); },
    };
    for (const auto& closer : closers) {
        CFileSelect dialog(nullptr, res::kFileSelectEnglish, 0);
        WhenModal<CFileSelect>(closer);
        EXPECT_EQ(dialog.DoModal(), 2);
    }
}

}  // namespace
