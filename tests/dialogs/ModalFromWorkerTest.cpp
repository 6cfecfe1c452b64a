// SPDX-License-Identifier: MIT
#include "dialogs/ModalFromWorker.h"

#include <atomic>
#include <thread>

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "dialogs/CDetailResult.h"
#include "platform/GuiThreadCall.h"
#include "res/DialogTemplate.h"
#include "tests/dialogs/ModalDriver.h"

namespace {

using dialogtest::ControlOf;
using dialogtest::WhenModal;

// Checks that RunModalFromWorker runs a function on the GUI thread and hands its int result back
// to the caller. From a worker the call blocks until the dialog is closed, so the GUI thread must
// be running an event loop meanwhile, which workerDone provides. Called on the GUI thread, the
// function runs in place.
TEST(ModalFromWorker, WorkerWaitsForTheDialogRunOnTheGuiThread) {
    GuiThreadCaller gui;
    std::atomic<bool> ranOnGuiThread{false};
    int workerResult = 0;
    int guiTicks = 0;
    QTimer ticker;  // shows that the GUI thread goes on handling events
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++guiTicks; });
    ticker.start(1);

    WhenModal<CDetailResult>([&](CDetailResult& shown) {
        // The GUI thread handled events while the worker was blocked.
        QTimer::singleShot(20, &shown,
                           [&shown] { ControlOf<QPushButton>(shown, res::kIdOk)->click(); });
    });
    QEventLoop workerDone;
    std::thread worker([&] {
        QThread* guiThread = gui.thread();
        workerResult = dialogs::RunModalFromWorker(
            [&] {
                ranOnGuiThread = QThread::currentThread() == guiThread;
                CDetailResult dialog(nullptr, "report\r\n");
                return dialog.DoModal();
            },
            gui);
        // Queued, so quit runs on the GUI thread, where workerDone lives, and only after
        // workerResult is set.
        QMetaObject::invokeMethod(&workerDone, &QEventLoop::quit, Qt::QueuedConnection);
    });
    workerDone.exec();
    // workerResult is a plain int, so it is read only after the join.
    worker.join();

    EXPECT_EQ(workerResult, 1);
    EXPECT_TRUE(ranOnGuiThread);
    EXPECT_GT(guiTicks, 0);
}

// No event loop runs here, so a call that queued the function and waited for it would never
// return.
TEST(ModalFromWorker, OnTheGuiThreadRunsDirectly) {
    GuiThreadCaller gui;
    bool ran = false;
    const int result = dialogs::RunModalFromWorker(
        [&] {
            ran = true;
            return 1;
        },
        gui);
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, 1);
}

}  // namespace
