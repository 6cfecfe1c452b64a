// SPDX-License-Identifier: MIT
// A worker thread drives the main window the way the runs do, including a
// modal dialog, while the GUI thread keeps serving events. Built also under
// ThreadSanitizer: every hand-over between the threads must be ordered.

#include <QDialog>
#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/CUSBRefirmDlg.h"
#include "app/WindowProgressSink.h"
#include "res/DialogTemplate.h"
#include "tests/app/WindowTestSupport.h"

namespace {

using Layout = CUSBRefirmDlg::StatusLayout;

// What the worker does, in the order a run with a closing message would.
void DriveWindow(CUSBRefirmDlg& dialog, int& modalResult) {
    dialog.m_updatedCount = 0;
    for (int id : {res::kIdOk, res::kIdDetail}) {
        dialog.EnableControl(id, false);
        dialog.ShowControl(id, false);
    }
    dialog.ClearStatus();
    dialog.SetCaption("Worker caption");
    dialog.ShowProgressDisplay();
    dialog.ShowStatusText(Layout::LayoutBelowProgress, "PX-T1 SN1\nSending");
    WindowProgressSink sink(dialog);
    sink.SetRange(8192);
    sink.SetPosition(4096);
    sink.SetPosition(8192);

    // A modal dialog run for the worker, closed from the GUI thread's own loop.
    dialog.RunOnGuiThread([&modalResult] {
        QDialog modal;
        QTimer::singleShot(0, &modal, &QDialog::accept);
        modalResult = modal.exec();
    });

    dialog.m_updatedCount = 1;
    dialog.ShowErrorStatus(Layout::LayoutBesideIcon, "Failed");
    dialog.ShowWarningIcon();
    dialog.ShowErrorIcon();
    dialog.m_detailText = "[PX-T1]\r\n";
    dialog.SetButtonCaptions();
    dialog.ShowControl(res::kIdStatusIcon, false);
    dialog.SetWindowRect(0, 0, 200, 125);
    dialog.MoveControl(res::kIdStatusText, 20, 10, 160, 50);
    dialog.MoveControl(res::kIdOk, 60, 60, 70, 25);
    dialog.SetControlText(res::kIdOk, "OK");
    dialog.CentreOnDesktop();
    dialog.SetControlText(res::kIdStatusText, "Done");
    dialog.ShowMainWindow(true);
}

TEST(DisplayFromWorker, EveryOperationTakesEffectWhileTheGuiThreadServesEvents) {
    windowtest::LocaleGuard locale("C");
    int modalResult = 0;
    std::atomic<bool> finished{false};
    {
        CUSBRefirmDlg dialog;
        dialog.AdoptThread(std::thread([&] {
            DriveWindow(dialog, modalResult);
            finished = true;
        }));
        windowtest::ProcessEventsUntil([&] { return finished.load(); });

        EXPECT_EQ(modalResult, QDialog::Accepted);
        EXPECT_EQ(dialog.windowTitle(), "Worker caption");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.CurrentStatusIcon(), CUSBRefirmDlg::StatusIcon::Error);
        EXPECT_TRUE(dialog.Control(res::kIdStatusIcon)->isHidden());
        EXPECT_EQ(windowtest::TextOf(dialog.Control(res::kIdStatusText)), "Done");
        EXPECT_EQ(dialog.Control(res::kIdStatusText)->geometry(), QRect(20, 10, 160, 50));
        EXPECT_EQ(windowtest::TextOf(dialog.Control(res::kIdOk)), "OK");
        EXPECT_EQ(windowtest::TextOf(dialog.Control(res::kIdDetail)), "Detail");
        EXPECT_TRUE(dialog.Control(res::kIdOk)->isEnabled());
        EXPECT_EQ(dialog.frameGeometry().size(), QSize(200, 125));
        const auto* bar = qobject_cast<QProgressBar*>(dialog.Control(res::kIdProgress));
        EXPECT_EQ(bar->value(), 8192);
        EXPECT_EQ(dialog.m_detailText, "[PX-T1]\r\n");
    }  // the window joins the worker it adopted
}

}  // namespace
