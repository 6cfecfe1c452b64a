// SPDX-License-Identifier: MIT
// The main window on the GUI thread: initialisation, its handlers, and the
// states the display operations leave the controls in.

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/window/CUSBRefirmDlg.h"
#include "app/window/Centring.h"
#include "app/window/WindowProgressSink.h"
#include "app/window/WindowRunDisplay.h"
#include "res/DialogTemplate.h"
#include "tests/app/window/WindowTestSupport.h"

namespace {

using windowtest::LocaleGuard;
using windowtest::MakeIni;
using windowtest::PackageDir;
using windowtest::TextOf;
using Icon = CUSBRefirmDlg::StatusIcon;

// --- Initialisation --------------------------------------------------------

struct InitCase {
    const char* name;
    // With nullopt the folder gets no Refirm.ini at all, which is a different case from a file
    // without a usable level.
    std::optional<std::string> ini;
    // The level the run starter must be given; without a Refirm.ini that is 0.
    std::int32_t expectedLevel;
    bool shown;
};

// Hiding depends on exactly -1: the -2 row would fail if the window were hidden for negative
// levels in general.
const InitCase kInitCases[] = {
    {"GUILEVEL -1 keeps the window hidden", MakeIni("GUILEVEL=-1"), -1, false},
    {"GUILEVEL 0 shows it", MakeIni("GUILEVEL=0"), 0, true},
    {"GUILEVEL -2 shows it", MakeIni("GUILEVEL=-2"), -2, true},
    {"no Refirm.ini shows it", std::nullopt, 0, true},
};

TEST(MainWindowInit, ShowsTheWindowUnlessGuiLevelIsMinusOneThenStartsTheRun) {
    for (const InitCase& c : kInitCases) {
        SCOPED_TRACE(c.name);
        PackageDir package(c.ini);
        CUSBRefirmDlg dialog;
        // A non-zero start value proves that Create() resets the result; left at its initial
        // value, a missing reset could go unnoticed.
        dialog.m_result = 7;
        std::optional<std::int32_t> startedLevel;
        bool visibleAtStart = false;
        // The starter stands in for a real run and is called before Create() returns, so the two
        // locals it fills can be checked without serving events. It notes the visibility at that
        // moment, because the state after Create() would not tell which came first.
        dialog.SetRunStarter([&](CUSBRefirmDlg& window, std::int32_t guiLevel) {
            startedLevel = guiLevel;
            visibleAtStart = window.isVisible();
        });

        EXPECT_TRUE(dialog.Create());

        EXPECT_EQ(dialog.m_result, 0);
        EXPECT_EQ(dialog.isVisible(), c.shown);
        // An assertion rather than an expectation: if the starter was never called, the test must
        // end here, since the next line dereferences the optional.
        ASSERT_TRUE(startedLevel.has_value());
        EXPECT_EQ(*startedLevel, c.expectedLevel);
        EXPECT_EQ(visibleAtStart, c.shown);  // shown before the run starts
        EXPECT_FALSE(dialog.windowIcon().isNull());
    }
}

TEST(MainWindowInit, CentresTheWindowOnTheDesktop) {
    PackageDir package(MakeIni("GUILEVEL=-1"));
    CUSBRefirmDlg dialog;
    // Moves the window away first, so that it cannot pass by already standing in the centre.
    dialog.move(3, 5);
    dialog.Create();
    const QRect frame = dialog.frameGeometry();
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    // CentredPosition gets edges that lie one past the last pixel, while QRect::right() and
    // bottom() name the last pixel itself. A frame at x 3 that is 200 wide has right() 202 and is
    // passed as 203; without the + 1 both sizes would come out one short.
    const ScreenPoint expected =
        CentredPosition({frame.x(), frame.y(), frame.right() + 1, frame.bottom() + 1},
                        {desktop.x(), desktop.y(), desktop.right() + 1, desktop.bottom() + 1});
    EXPECT_EQ(frame.topLeft(), QPoint(expected.x, expected.y));
}

// --- Handlers --------------------------------------------------------------

TEST(MainWindowHandlers, EscapeLeavesTheWindowAsItIs) {
    CUSBRefirmDlg dialog;
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    // QDialog::Rejected is 0 as well, so it is the visibility check above that shows the dialog
    // was not rejected.
    EXPECT_EQ(dialog.result(), 0);
}

TEST(MainWindowHandlers, WindowHasNoCloseBox) {
    CUSBRefirmDlg dialog;
    // The flags are already in place after construction, so the window need not be shown to check
    // them.
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowSystemMenuHint));
}

// While a run or the wait works Exit is disabled, and a close request from the
// window system (Alt+F4, a task bar's close) must not cut the transfer short.
TEST(MainWindowHandlers, CloseRequestIsExitOnlyWhileExitCanBePressed) {
    CUSBRefirmDlg dialog;
    dialog.show();
    QWidget* exitButton = dialog.Control(res::kIdOk);
    // Exit is disabled in both rounds, once hidden and once shown, so being shown is not enough to
    // let a close request through.
    for (const bool exitShown : {false, true}) {
        exitButton->setVisible(exitShown);
        exitButton->setEnabled(false);
        dialog.close();
        EXPECT_TRUE(dialog.isVisible()) << "Exit shown: " << exitShown;
    }
    // The last round left Exit shown, so enabling it now makes it a button that can be pressed,
    // and the same close request must take effect.
    exitButton->setEnabled(true);
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    QCoreApplication::processEvents();  // the quit request finds no loop to end
}

// The failure display leaves the icon control disabled; its picture must keep
// its colours, or the error and warning icons look the same grey.
TEST(MainWindowDisplay, DisabledStatusIconKeepsItsColours) {
    CUSBRefirmDlg dialog;
    dialog.show();
    auto* icon = qobject_cast<QLabel*>(dialog.Control(res::kIdStatusIcon));
    ASSERT_NE(icon, nullptr);
    dialog.ShowErrorStatus(CUSBRefirmDlg::LayoutBesideIcon, "Failed");
    // The premise of the test: an enabled label would be painted in colour anyway and prove
    // nothing about the disabled state.
    ASSERT_FALSE(icon->isEnabled());
    // grab() renders the control as it is painted on screen, so the greying a style applies to
    // disabled pictures would be in the image.
    const QImage picture = icon->grab().toImage();
    int mostSaturated = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            mostSaturated = std::max(mostSaturated, picture.pixelColor(x, y).hsvSaturation());
        }
    }
    // Saturation runs from 0 for grey to 255 for a pure colour. A greyed icon stays near 0
    // throughout, so a single pixel above the middle of the range is enough.
    EXPECT_GT(mostSaturated, 128);
}

// Assistive technology reads what the status icon shows, in the user's language.
TEST(MainWindowDisplay, StatusIconSaysWhatItShows) {
    struct Case {
        const char* locale;
        // The operation that changes the icon; it runs on a window made under the row's locale.
        std::function<void(CUSBRefirmDlg&)> show;
        const char* name;
    };
    const Case cases[] = {
        {"C", [](CUSBRefirmDlg& d) { d.ShowProgressDisplay(); }, "Information"},
        {"C", [](CUSBRefirmDlg& d) { d.ShowWarningIcon(); }, "Warning"},
        {"C", [](CUSBRefirmDlg& d) { d.ShowErrorIcon(); }, "Error"},
        {"ja_JP.UTF-8", [](CUSBRefirmDlg& d) { d.ShowProgressDisplay(); }, "情報"},
        {"ja_JP.UTF-8", [](CUSBRefirmDlg& d) { d.ShowWarningIcon(); }, "警告"},
        {"ja_JP.UTF-8", [](CUSBRefirmDlg& d) { d.ShowErrorIcon(); }, "エラー"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.name);
        // Declared before the window, so the locale is set when the window is built and is
        // restored only after the window is gone.
        const LocaleGuard locale(c.locale);
        CUSBRefirmDlg dialog;
        dialog.show();
        c.show(dialog);
        // Asks through the interface that a screen reader uses, so the test covers what is really
        // announced and not just a property of the label.
        QAccessibleInterface* icon =
            QAccessible::queryAccessibleInterface(dialog.Control(res::kIdStatusIcon));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->text(QAccessible::Name), QString::fromUtf8(c.name));
    }
}

// While Exit waits for the printer's restart the focus may go to Detail; once
// the wait enables Exit, Enter must press Exit, not open the report.
TEST(MainWindowHandlers, EnterPressesExitOnceTheWaitEnablesIt) {
    CUSBRefirmDlg dialog;
    dialog.show();
    // A widget has the keyboard focus only while its window is the active one, so without this
    // call hasFocus() below could be false.
    QApplication::setActiveWindow(&dialog);
    auto* exitButton = qobject_cast<QPushButton*>(dialog.Control(res::kIdOk));
    auto* detailButton = qobject_cast<QPushButton*>(dialog.Control(res::kIdDetail));
    // Recreates the wait: with Exit disabled, Detail is the button that can hold the focus.
    exitButton->setEnabled(false);
    detailButton->setFocus();
    ASSERT_TRUE(detailButton->hasFocus());
    const auto display = WindowRunDisplay::Create(dialog);
    // A focused auto-default button in a QDialog takes Enter for itself. Enabling Exit alone would
    // therefore leave Enter with Detail; by the time the key arrives, Exit must have taken over
    // that role.
    display->EnableExit();
    int exitPressed = 0;
    QObject::connect(exitButton, &QPushButton::clicked, [&exitPressed] { ++exitPressed; });
    // Should Enter open the report instead, its modal dialog is closed again.
    QTimer::singleShot(0, [] {
        // On the expected path no modal dialog is open and this does nothing. If the report did
        // open, closing it lets keyClick() return, and the test then fails on its checks instead
        // of hanging.
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(exitPressed, 1);
    // The counter is only an additional slot; the window's own handler must have run on the same
    // click and hidden it.
    EXPECT_FALSE(dialog.isVisible());
    QCoreApplication::processEvents();  // the quit request finds no loop to end
}

TEST(MainWindowHandlers, ExitHidesTheWindowAndEndsTheEventLoop) {
    CUSBRefirmDlg dialog;
    dialog.show();
    auto* exitButton = qobject_cast<QPushButton*>(dialog.Control(res::kIdOk));
    ASSERT_NE(exitButton, nullptr);
    // A missing quit request would otherwise leave exec() running for ever.
    QTimer safety;
    safety.setSingleShot(true);
    // The exit code 99 tells the emergency stop from a regular end: exec() is expected to return
    // 0, so a loop that had to be stopped after ten seconds fails the test.
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safety.start(10000);
    // The click waits for the first turn of the loop. Made before exec(), it would request the
    // quit while no loop was running, and the request would be lost.
    QTimer::singleShot(0, exitButton, &QPushButton::click);

    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(MainWindowHandlers, DetailShowsACopyOfTheReport) {
    LocaleGuard locale("C");
    CUSBRefirmDlg dialog;
    dialog.m_detailText = "[PX-T1]\r\nSerial No.[SN1]:\r\n";
    dialog.show();
    QString shownText;
    // Closes the report as soon as it is up, reading its text first.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The cast gives null when no modal widget is up yet and also when it is not a QDialog.
        // The timer keeps repeating, so the next turn tries again.
        if (modal == nullptr) return;
        if (auto* edit = modal->findChild<QPlainTextEdit*>()) shownText = edit->toPlainText();
        // Stops before closing the report, so that the callback is not run again while the dialog
        // is going away.
        closer.stop();
        modal->done(1);
    });
    // Must start before the click, because click() returns only once the report is closed: the
    // callback runs inside the report's own event loop. With interval 0 it fires on each turn of
    // the loop until it has found the dialog.
    closer.start(0);
    qobject_cast<QPushButton*>(dialog.Control(res::kIdDetail))->click();

    // Looks for one line instead of comparing the whole text, since QPlainTextEdit returns its
    // lines separated by \n while the report uses \r\n.
    EXPECT_TRUE(shownText.contains("Serial No.[SN1]:"));
    // Showing the report must not alter the stored text, its \r\n line ends included.
    EXPECT_EQ(dialog.m_detailText, "[PX-T1]\r\nSerial No.[SN1]:\r\n");
    EXPECT_TRUE(dialog.isVisible());
}

// --- Display operations ----------------------------------------------------

struct ControlState {
    bool shown;
    bool enabled;
};

// One row runs act on a new window and then compares the three controls, the text and the kind of
// icon. As no window is shared between rows, whatever act leaves alone is still as the constructor
// set it.
struct DisplayCase {
    const char* name;
    // Put into m_updatedCount before act runs. ShowErrorStatus chooses its icon by it: 0 gives the
    // error icon, 1 the warning icon.
    std::int32_t updatedCount;
    std::function<void(CUSBRefirmDlg&)> act;
    ControlState icon, progress, status;
    const char* statusText;
    Icon iconKind;
};

using Layout = CUSBRefirmDlg::StatusLayout;

// The layout appears in the stored text as leading line breaks: four for LayoutBelowProgress and
// two for LayoutBesideIcon, so "Failed" beside the icon is kept as "\n\nFailed". A change to
// either layout has to be matched in these strings.
const DisplayCase kDisplayCases[] = {
    {"ClearStatus",
     0,
     [](CUSBRefirmDlg& d) { d.ClearStatus(); },
     {false, false},
     {false, false},
     {false, false},
     "",
     Icon::None},
    {"ShowProgressDisplay",
     0,
     [](CUSBRefirmDlg& d) { d.ShowProgressDisplay(); },
     {true, true},
     {true, true},
     {false, false},
     "",
     Icon::Information},
    {"ShowStatusText below the progress bar",
     0,
     [](CUSBRefirmDlg& d) {
         // Begins with the progress display to show that adding a text leaves the icon and the bar
         // as they were.
         d.ShowProgressDisplay();
         d.ShowStatusText(Layout::LayoutBelowProgress, "PX-T1 SN1\nSending");
     },
     {true, true},
     {true, true},
     {true, true},
     "\n\n\n\nPX-T1 SN1\nSending",
     Icon::Information},
    {"ShowErrorStatus before any update: error icon",
     0,
     [](CUSBRefirmDlg& d) {
         // Begins with a visible, enabled bar, so the row proves that the error status hides and
         // disables it. The icon stays shown but becomes disabled.
         d.ShowProgressDisplay();
         d.ShowErrorStatus(Layout::LayoutBesideIcon, "No printer");
     },
     {true, false},
     {false, false},
     {true, true},
     "\n\nNo printer",
     Icon::Error},
    {"ShowErrorStatus after one update: warning icon",
     1,
     [](CUSBRefirmDlg& d) { d.ShowErrorStatus(Layout::LayoutBesideIcon, "Failed"); },
     {true, false},
     {false, false},
     {true, true},
     "\n\nFailed",
     Icon::Warning},
    {"ShowWarningIcon keeps the icon's enabled state",
     0,
     [](CUSBRefirmDlg& d) {
         // ClearStatus() hides and disables the icon. ShowWarningIcon() only brings it back into
         // view, hence shown but not enabled.
         d.ClearStatus();
         d.ShowWarningIcon();
     },
     {true, false},
     {false, false},
     {false, false},
     "",
     Icon::Warning},
    {"ShowErrorIcon keeps the progress bar",
     0,
     [](CUSBRefirmDlg& d) {
         // In contrast to ShowErrorStatus(), ShowErrorIcon() swaps the picture and nothing else:
         // the icon and the bar keep the shown and enabled states that ShowProgressDisplay() gave
         // them.
         d.ShowProgressDisplay();
         d.ShowErrorIcon();
         d.ShowStatusText(Layout::LayoutBesideIcon, "None updated");
     },
     {true, true},
     {true, true},
     {true, true},
     "\n\nNone updated",
     Icon::Error},
};

// ASSERT_NE leaves only this helper, not the calling test, so a missing control does not stop the
// checks of the controls after it. The trace puts the control's name into the failure message.
void ExpectState(const QWidget* control, ControlState expected, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_NE(control, nullptr);
    // Reads the control's own state. isVisible() would be false for each control here, because
    // these tests never show the window that contains them.
    EXPECT_EQ(!control->isHidden(), expected.shown);
    EXPECT_EQ(control->isEnabled(), expected.enabled);
}

TEST(MainWindowDisplay, OperationsLeaveTheControlsInTheirStates) {
    for (const DisplayCase& c : kDisplayCases) {
        SCOPED_TRACE(c.name);
        CUSBRefirmDlg dialog;
        dialog.m_updatedCount = c.updatedCount;
        c.act(dialog);
        ExpectState(dialog.Control(res::kIdStatusIcon), c.icon, "icon");
        ExpectState(dialog.Control(res::kIdProgress), c.progress, "progress bar");
        ExpectState(dialog.Control(res::kIdStatusText), c.status, "status text");
        EXPECT_EQ(TextOf(dialog.Control(res::kIdStatusText)), c.statusText);
        EXPECT_EQ(dialog.CurrentStatusIcon(), c.iconKind);
    }
}

TEST(MainWindowDisplay, ProgressDisplayLeavesRangeAndPositionAlone) {
    CUSBRefirmDlg dialog;
    // Both values are set while the bar is not yet displayed and differ from what a reset would
    // leave, such as QProgressBar's default maximum of 100.
    dialog.SetProgressRange(0, 500);
    dialog.SetProgressPosition(250);
    dialog.ShowProgressDisplay();
    const auto* bar = qobject_cast<QProgressBar*>(dialog.Control(res::kIdProgress));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 500);
    EXPECT_EQ(bar->value(), 250);
}

struct CaptionCase {
    const char* locale;
    const char* exitCaption;
    const char* detailCaption;
    bool buttonsUsable;  // shown and enabled afterwards
};

// A bare "ja" selects Japanese just as "ja_JP.UTF-8" does, and "C" falls to English. The language
// decides more than the captions: SetButtonCaptions() also shows and enables both buttons in
// English, but leaves their state alone in Japanese.
const CaptionCase kCaptionCases[] = {
    {"ja_JP.UTF-8", "終了", "詳細", false},
    {"ja", "終了", "詳細", false},
    {"en_US.UTF-8", "Exit", "Detail", true},
    {"C", "Exit", "Detail", true},
};

TEST(MainWindowDisplay, ButtonCaptionsFollowTheLanguage) {
    for (const CaptionCase& c : kCaptionCases) {
        SCOPED_TRACE(c.locale);
        LocaleGuard locale(c.locale);
        CUSBRefirmDlg dialog;
        for (int id : {res::kIdOk, res::kIdDetail}) {
            // Hidden and disabled to begin with, so a usable button afterwards can only be the
            // work of SetButtonCaptions().
            dialog.EnableControl(id, false);
            dialog.ShowControl(id, false);
        }
        dialog.SetButtonCaptions();
        ExpectState(dialog.Control(res::kIdOk), {c.buttonsUsable, c.buttonsUsable}, "Exit");
        ExpectState(dialog.Control(res::kIdDetail), {c.buttonsUsable, c.buttonsUsable}, "Detail");
        EXPECT_EQ(TextOf(dialog.Control(res::kIdOk)), c.exitCaption);
        EXPECT_EQ(TextOf(dialog.Control(res::kIdDetail)), c.detailCaption);
    }
}

// --- Transfer progress -----------------------------------------------------

const std::uint32_t kTransferLengths[] = {
    0u,
    4096u,
    1u << 20,
    static_cast<std::uint32_t>(INT_MAX),
    static_cast<std::uint32_t>(INT_MAX) + 1u,
    0xFFFFFFFFu,
};

// The lengths lie on both sides of INT_MAX because a QProgressBar counts in int. Up to INT_MAX the
// bar counts the bytes themselves; a longer transfer, such as 0xFFFFFFFF, does not fit and has to
// be scaled down.
TEST(WindowProgressSink, BarRunsFromEmptyToFullForEveryLength) {
    for (std::uint32_t length : kTransferLengths) {
        SCOPED_TRACE(length);
        CUSBRefirmDlg dialog;
        WindowProgressSink sink(dialog);
        const auto* bar = qobject_cast<QProgressBar*>(dialog.Control(res::kIdProgress));
        ASSERT_NE(bar, nullptr);

        sink.SetRange(length);
        sink.SetPosition(0);
        // The sink passes its values on through the event loop, so the bar is read only after the
        // pending events have run.
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->value(), 0);
        if (length == 0) {
            // 0..0 would be a busy bar; an empty transfer is an empty bar.
            EXPECT_EQ(bar->maximum(), 1);
            // The checks for a full bar do not apply here: an empty transfer stays at 0 of 1.
            continue;
        }
        if (length <= static_cast<std::uint32_t>(INT_MAX)) {
            EXPECT_EQ(bar->maximum(), static_cast<int>(length));
        } else {
            // Leaves the scale open but demands a fine one. Halving the length 2147483648 gives
            // 1073741824, just above INT_MAX / 2 = 1073741823, and so is still accepted;
            // quartering it would not be.
            EXPECT_GT(bar->maximum(), INT_MAX / 2);
        }
        sink.SetPosition(length / 2);
        QCoreApplication::processEvents();
        // Only a bound, since the display interval may still hold this position back. The full
        // length is drawn at once, which is why the last check can be exact.
        EXPECT_LE(bar->value(), bar->maximum());
        sink.SetPosition(length);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), bar->maximum());
    }
}

// A window that keeps up with every block, with no display interval to wait
// for, is still woken only when the bar can show a change: about a thousand
// times, not once a block.
TEST(WindowProgressSink, HandsOverOnlyWhatTheBarCanShow) {
    constexpr std::uint32_t kLength = 32u << 20;
    CUSBRefirmDlg dialog;
    WindowProgressSink sink(dialog, std::chrono::milliseconds(0));
    auto* bar = qobject_cast<QProgressBar*>(dialog.Control(res::kIdProgress));
    ASSERT_NE(bar, nullptr);
    sink.SetRange(kLength);
    int barUpdates = 0;
    QObject::connect(bar, &QProgressBar::valueChanged, [&barUpdates] { ++barUpdates; });
    // The length is a multiple of the block size, so the last position is the length itself: 8192
    // * 4096 = 33554432.
    for (std::uint32_t sent = 4096; sent <= kLength; sent += 4096) {
        sink.SetPosition(sent);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(bar->value(), static_cast<int>(kLength));
    // A thousand or so steps over 33554432 bytes is one update per 32768 bytes, that is per 8
    // blocks: 8192 / 8 = 1024, with one to spare.
    EXPECT_LE(barUpdates, 1025);
    // The lower bound guards against a bar that moves too coarsely: 512 updates are one for every
    // 16 blocks.
    EXPECT_GE(barUpdates, 512);
}

// A 32 MiB transfer reports 8192 blocks. The sending thread hands them over
// without waiting, so it finishes while the GUI thread serves nothing at all
// (a sink that waited would hang here), and the bar then shows the last count.
TEST(WindowProgressSink, TransferNeverWaitsForTheWindowAndTheBarEndsAtTheLength) {
    constexpr std::uint32_t kLength = 32u << 20;
    CUSBRefirmDlg dialog;
    WindowProgressSink sink(dialog);
    auto* bar = qobject_cast<QProgressBar*>(dialog.Control(res::kIdProgress));
    ASSERT_NE(bar, nullptr);
    sink.SetRange(kLength);
    int barUpdates = 0;
    QObject::connect(bar, &QProgressBar::valueChanged, [&barUpdates] { ++barUpdates; });

    std::thread sender([&sink] {
        for (std::uint32_t sent = 4096; sent <= kLength; sent += 4096) sink.SetPosition(sent);
    });
    // Joining before any event is served is the point of the test: the whole transfer has to
    // complete while the bar stands still.
    sender.join();
    QCoreApplication::processEvents();

    EXPECT_EQ(bar->value(), static_cast<int>(kLength));
    // Positions the window had not shown yet were replaced, not queued.
    EXPECT_LE(barUpdates, 2);
}

// Within one display interval the bar is drawn once, however often the GUI
// thread is free; the end of the range is drawn at once. A transfer that
// stops partway shows where it stopped once it has finished.
TEST(WindowProgressSink, DrawsAtDisplayRateAndShowsWhereTheTransferEnded) {
    constexpr std::uint32_t kLength = 32u << 20;
    for (const std::uint32_t stop : {kLength, kLength / 3}) {
        SCOPED_TRACE(stop);
        CUSBRefirmDlg dialog;
        // An hour cannot pass during the test, so after the first drawing only the end of the
        // range or Finish() can move the bar again.
        WindowProgressSink sink(dialog, std::chrono::hours(1));
        auto* bar = qobject_cast<QProgressBar*>(dialog.Control(res::kIdProgress));
        ASSERT_NE(bar, nullptr);
        sink.SetRange(kLength);
        // Lets the range reach the bar before the counter is connected, so that its effect on the
        // value is not counted.
        QCoreApplication::processEvents();
        int barUpdates = 0;
        QObject::connect(bar, &QProgressBar::valueChanged, [&barUpdates] { ++barUpdates; });
        for (std::uint32_t sent = 4096; sent <= stop; sent += 4096) {
            sink.SetPosition(sent);
            QCoreApplication::processEvents();
        }
        // Releases the position that the interval still holds back. Without it, the transfer that
        // stops at a third would go on showing an earlier block.
        sink.Finish();
        QCoreApplication::processEvents();
        // Rounds down to the last block sent. For a third of the length, 11184810 / 4096 is 2730,
        // and 2730 * 4096 = 11182080.
        EXPECT_EQ(bar->value(), static_cast<int>(stop / 4096 * 4096));
        // One drawing within the interval and one for the end, whether that is the full length or
        // the place where Finish() found the transfer.
        EXPECT_LE(barUpdates, 2);
    }
}

}  // namespace
