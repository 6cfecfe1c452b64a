// SPDX-License-Identifier: MIT
#include "res/DialogBuilder.h"

#include <QDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// The tests that loop over the templates draw their ids from here, so a template missing from this
// list escapes the size, caption, placement and close box checks.
constexpr int kAllTemplates[] = {res::kMainDialog,   res::kEulaEnglish,  res::kFileSelectJapanese,
                                 res::kEulaJapanese, res::kDetailResult, res::kFileSelectEnglish};

// One conversion to check. Horizontal values scale by baseX / 4 and vertical ones by baseY / 8:
// with 6 x 13 units, x 122 becomes 122 * 6 / 4 = 183 and y 198 becomes 198 * 13 / 8 = 321.75,
// rounded to 322.
struct MapCase {
    res::DialogUnits units;
    QRect dialogRect;  // dialog units
    QRect expected;    // pixels
};

// 6 x 13 are the base units of 8 point MS Shell Dlg on a 96 dpi screen, where
// a 50 x 14 button is known to measure 75 x 23 pixels.
const MapCase kMapCases[] = {
    {{6, 13}, QRect(0, 0, 50, 14), QRect(0, 0, 75, 23)},
    {{6, 13}, QRect(122, 198, 50, 16), QRect(183, 322, 75, 26)},
    {{7, 14}, QRect(0, 0, 219, 97), QRect(0, 0, 383, 170)},
    // Halves and above round up, below round down (MulDiv).
    {{6, 12}, QRect(1, 1, 3, 3), QRect(2, 2, 5, 5)},
    {{7, 13}, QRect(2, 3, 1, 5), QRect(4, 5, 2, 8)},
    {{5, 11}, QRect(1, 1, 2, 2), QRect(1, 1, 3, 3)},
};

TEST(DialogBuilder, MapsDialogUnitsToPixels) {
    for (const MapCase& c : kMapCases) {
        SCOPED_TRACE(testing::Message()
                     << "units " << c.units.baseX << "x" << c.units.baseY << ", rect "
                     << c.dialogRect.x() << "," << c.dialogRect.y() << " " << c.dialogRect.width()
                     << "x" << c.dialogRect.height());
        const QRect& r = c.dialogRect;
        // Position and size are scaled separately, not as two corners. With 6 x 12 units, x 1 and
        // width 3 give 1.5 and 4.5, rounded to 2 and 5; scaling the right edge instead (4 * 6 / 4
        // = 6) would leave a width of 4.
        EXPECT_EQ(res::MapDialogRect(c.units, r.x(), r.y(), r.width(), r.height()), c.expected);
    }
}

TEST(DialogBuilder, FindsEveryTemplateAndNoOther) {
    for (int id : kAllTemplates) {
        const res::DialogTemplate* dialogTemplate = res::FindTemplate(id);
        // Fatal on purpose, since the next line dereferences the pointer.
        ASSERT_NE(dialogTemplate, nullptr) << id;
        EXPECT_EQ(dialogTemplate->id, id);
    }
    // An unknown id yields null, not some default template, so a caller can tell that the lookup
    // failed.
    EXPECT_EQ(res::FindTemplate(101), nullptr);
    EXPECT_EQ(res::FindTemplate(128), nullptr);
}

// Recomputes the expected geometry from the template and the measured font instead of using fixed
// pixel numbers, so the test holds whichever font the machine supplies.
TEST(DialogBuilder, PlacesEveryControlInTheTemplateFontsUnits) {
    for (int id : kAllTemplates) {
        SCOPED_TRACE(testing::Message() << "template " << id);
        const res::DialogTemplate& dialogTemplate = *res::FindTemplate(id);
        QDialog dialog;
        const res::BuiltDialog built = res::BuildDialog(dialogTemplate, dialog);
        const res::DialogUnits units = res::MeasureDialogUnits(res::TemplateFont(dialogTemplate));
        // Zero base units would turn the expected rectangles into empty ones, and the geometry
        // checks below would prove nothing.
        ASSERT_GT(units.baseX, 0);
        ASSERT_GT(units.baseY, 0);
        EXPECT_EQ(
            dialog.size(),
            res::MapDialogRect(units, 0, 0, dialogTemplate.width, dialogTemplate.height).size());
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());  // fixed size
        EXPECT_EQ(dialog.windowTitle().toStdString(), dialogTemplate.caption);
        for (const res::ControlTemplate& control : dialogTemplate.controls) {
            // Controls with this id cannot be looked up one by one, so they are left out of the
            // checks below.
            if (control.id == res::kIdNone) continue;
            SCOPED_TRACE(testing::Message() << "control " << control.id);
            QWidget* widget = built.Control(control.id);
            ASSERT_NE(widget, nullptr);
            // geometry() is relative to the parent, so the rectangle comparison below only means
            // dialog coordinates when the dialog itself is the parent.
            EXPECT_EQ(widget->parent(), &dialog);
            // Other code finds widgets by this name: the template renderer looks up "control1" to
            // press a button, so the pattern must not change on one side alone.
            EXPECT_EQ(widget->objectName(), QStringLiteral("control%1").arg(control.id));
            EXPECT_EQ(widget->geometry(), res::MapDialogRect(units, control.x, control.y,
                                                             control.width, control.height));
        }
    }
}

TEST(DialogBuilder, MainWindowHasItsFiveControlsAndNoCloseBox) {
    QDialog dialog;
    const res::BuiltDialog built = res::BuildDialog(*res::FindTemplate(res::kMainDialog), dialog);
    EXPECT_EQ(built.controls.size(), 5u);
    // qobject_cast gives null both for a missing control and for one of another class, so a single
    // null check covers the two cases.
    auto* exitButton = qobject_cast<QPushButton*>(built.Control(res::kIdOk));
    ASSERT_NE(exitButton, nullptr);
    EXPECT_TRUE(exitButton->isDefault());
    EXPECT_EQ(exitButton->text(), QStringLiteral("終了"));
    auto* detailButton = qobject_cast<QPushButton*>(built.Control(res::kIdDetail));
    ASSERT_NE(detailButton, nullptr);
    EXPECT_FALSE(detailButton->isDefault());
    EXPECT_EQ(detailButton->text(), QStringLiteral("詳細"));
    EXPECT_NE(qobject_cast<QLabel*>(built.Control(res::kIdStatusText)), nullptr);
    EXPECT_NE(qobject_cast<QLabel*>(built.Control(res::kIdStatusIcon)), nullptr);
    auto* bar = qobject_cast<QProgressBar*>(built.Control(res::kIdProgress));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isTextVisible());

    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    // Qt::Dialog contains the Qt::Window bit, so a plain flag test could not tell them apart;
    // windowType() compares the whole type.
    EXPECT_EQ(dialog.windowType(), Qt::Window);  // its own task-bar entry
}

TEST(DialogBuilder, SecondaryDialogsHaveACloseBox) {
    for (int id : kAllTemplates) {
        if (id == res::kMainDialog) continue;
        SCOPED_TRACE(testing::Message() << "template " << id);
        QDialog dialog;
        // The returned control map is not needed here, because the window flags are set on the
        // dialog passed in.
        res::BuildDialog(*res::FindTemplate(id), dialog);
        EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_EQ(dialog.windowType(), Qt::Dialog);
    }
}

TEST(DialogBuilder, ControlKindsBecomeTheirWidgets) {
    QDialog eula;
    const res::BuiltDialog eulaControls =
        res::BuildDialog(*res::FindTemplate(res::kEulaEnglish), eula);
    auto* edit = qobject_cast<QPlainTextEdit*>(eulaControls.Control(res::kIdLicenceText));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    auto* accept = qobject_cast<QRadioButton*>(eulaControls.Control(res::kIdAccept));
    auto* decline = qobject_cast<QRadioButton*>(eulaControls.Control(res::kIdDecline));
    ASSERT_NE(accept, nullptr);
    ASSERT_NE(decline, nullptr);
    // Accept is checked first so that checking Decline has something to switch off; the order
    // decides which button must end up clear.
    accept->setChecked(true);
    decline->setChecked(true);
    EXPECT_FALSE(accept->isChecked());  // mutually exclusive
    EXPECT_EQ(eula.findChildren<QGroupBox*>().size(), 1);

    QDialog fileSelect;
    const res::BuiltDialog fileControls =
        res::BuildDialog(*res::FindTemplate(res::kFileSelectEnglish), fileSelect);
    EXPECT_NE(qobject_cast<QListWidget*>(fileControls.Control(res::kIdFileList)), nullptr);
    auto* cancel = qobject_cast<QPushButton*>(fileControls.Control(res::kIdCancel));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
}

// The Japanese licence template lists its group box after the controls it
// frames; they must still be the ones under the mouse.
TEST(DialogBuilder, GroupBoxStaysBehindTheControlsItFrames) {
    // Both licence templates are tried because the stacking must come out the same whatever place
    // the group box has in the control list.
    for (int id : {res::kEulaEnglish, res::kEulaJapanese}) {
        SCOPED_TRACE(testing::Message() << "template " << id);
        QDialog dialog;
        const res::BuiltDialog built = res::BuildDialog(*res::FindTemplate(id), dialog);
        for (int controlId : {res::kIdAccept, res::kIdDecline}) {
            QWidget* control = built.Control(controlId);
            // childAt() and geometry() both use the dialog's coordinates here, as the controls are
            // its direct children. A group box stacked on top would be returned instead of the
            // button.
            EXPECT_EQ(dialog.childAt(control->geometry().center()), control);
        }
        QWidget* edit = built.Control(res::kIdLicenceText);
        // A text edit covers itself with an inner viewport, and childAt() returns the deepest
        // widget, so a hit on a descendant counts too. A null hit fails, since null has no
        // ancestors.
        QWidget* hit = dialog.childAt(edit->geometry().center());
        EXPECT_TRUE(hit == edit || edit->isAncestorOf(hit));
    }
}

TEST(DialogBuilder, MissingFontFallsBackToTheDesktopFontAtTheSamePointSize) {
    // Works on a copy, so the changed font does not leak into the template that other tests look
    // up.
    res::DialogTemplate dialogTemplate = *res::FindTemplate(res::kEulaEnglish);
    dialogTemplate.fontFamily = "No Such Dialog Font";
    dialogTemplate.fontPointSize = 11;
    const QFont font = res::TemplateFont(dialogTemplate);
    // The family is compared with what the desktop reports at run time, as it differs between
    // machines. Only the family falls back; the size asked for must survive.
    EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(font.pointSize(), 11);
}

struct SortCase {
    std::vector<QString> added;
    std::vector<QString> expected;
};

TEST(DialogBuilder, SortedListBoxIgnoresLetterCase) {
    // Plain character order would put "FW_B.rfm" before "fw_a.rfm", as capitals sort first. Digits
    // are compared as characters, not numbers, so "v10.rfm" precedes "v2.rfm". Empty entries come
    // first and duplicates are kept.
    const SortCase cases[] = {
        {{"b.rfm", "a.rfm"}, {"a.rfm", "b.rfm"}},
        {{"FW_B.rfm", "fw_a.rfm", "Fw_c.rfm"}, {"fw_a.rfm", "FW_B.rfm", "Fw_c.rfm"}},
        {{"a", "", "b"}, {"", "a", "b"}},
        {{"v10.rfm", "v2.rfm", "v1.rfm"}, {"v1.rfm", "v10.rfm", "v2.rfm"}},
        {{"same", "same"}, {"same", "same"}},
    };
    for (const SortCase& c : cases) {
        QListWidget list;
        QStringList added;
        for (const QString& text : c.added) {
            added << text;
            // Entries go in one at a time, so each call must find the right row in a list that is
            // already sorted.
            res::AddSortedEntry(list, text);
        }
        SCOPED_TRACE(added.join(QStringLiteral(",")).toStdString());
        // Fatal, because the loop below indexes the expected entries by the list's row numbers.
        ASSERT_EQ(list.count(), static_cast<int>(c.expected.size()));
        for (int row = 0; row < list.count(); ++row) {
            EXPECT_EQ(list.item(row)->text(), c.expected[row]) << "row " << row;
        }
    }
}

TEST(DialogBuilder, ApplicationIconOffersTheUsualSizes) {
    const QIcon icon = res::ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48}) {
        // QIcon may return a smaller pixmap than requested but does not enlarge one, so an icon
        // whose largest image is 32 pixels would fail at 48.
        EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
    }
}

}  // namespace
