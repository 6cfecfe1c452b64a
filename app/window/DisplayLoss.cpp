// SPDX-License-Identifier: MIT
#include "app/window/DisplayLoss.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/window/CUSBRefirmDlg.h"
#include "app/window/LossReport.h"
#include "config/Codes.h"
#include "platform/GuiThreadCall.h"
#include "platform/TransferGuard.h"

namespace {

std::atomic<bool> g_watching{false};
std::atomic<bool> g_ending{false};
QtMessageHandler g_previousHandler = nullptr;
QPointer<CUSBRefirmDlg> g_mainWindow;

// Ends the program once no printer work is under way. Whichever thread comes
// here first ends it; any later one waits for that.
[[noreturn]] void EndAfterLoss(const char* what) {
    if (g_ending.exchange(true)) {
        for (;;) ::pause();
    }
    // Where only the closing screen was left, the run's outcome stands. The
    // losses come on the GUI thread, where the window keeps its result.
    CUSBRefirmDlg* window = g_mainWindow.data();
    const bool runEnded = window != nullptr && !window->HasWorkingThreads();
    const int status = runEnded ? window->m_result : exitstatus::kDisplayLost;
    // A run waiting on the window goes on without it, to the end of its
    // transfer; the gate keeps anything new from reaching a printer.
    GuiThreadCaller::AbandonAll();
    const platform::PrinterWorkAccount account = platform::EndPrinterWork();
    std::fputs(LossReportLine(what, runEnded, account, status).c_str(), stderr);
    std::fflush(stderr);
    std::fflush(stdout);
    ::_exit(status);
}

// Qt's platform plugins report a broken connection to the display just before
// they end the program (xcb with exit(1), wayland with _exit).
bool IsDisplayConnectionLoss(const QString& message) {
    return message.contains(QLatin1String("X11 connection broke")) ||
           message.contains(QLatin1String("Wayland connection broke")) ||
           message.contains(QLatin1String("Wayland connection experienced a fatal error"));
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_previousHandler != nullptr) g_previousHandler(type, context, message);
    if (!g_watching.load()) return;
    if (IsDisplayConnectionLoss(message)) EndAfterLoss("the connection to the display was lost");
    if (type == QtFatalMsg) EndAfterLoss("the window toolkit stopped with a fatal error");
}

// Any other exit while the window runs comes from inside the toolkit.
void OnExit() {
    if (g_watching.load()) EndAfterLoss("the window toolkit ended the program");
}

// X11's DestroyNotify event (the core protocol's layout), which the server
// sends to a window's own client when another client destroys it.
constexpr std::uint8_t kDestroyNotify = 17;
struct DestroyNotifyEvent {
    std::uint8_t responseType;
    std::uint8_t pad;
    std::uint16_t sequence;
    std::uint32_t event;
    std::uint32_t window;
};

class WindowDestroyWatch final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (!g_watching.load() || eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const DestroyNotifyEvent*>(message);
        if ((event->responseType & 0x7f) != kDestroyNotify) return false;
        // Compared with the native windows the widgets have now: Qt replaces
        // or destroys its own at times, and has let go of them by the time
        // their DestroyNotify arrives.
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (const QWidget* window : windows) {
            if (window->internalWinId() != 0 &&
                event->window == static_cast<std::uint32_t>(window->internalWinId())) {
                EndAfterLoss(window == g_mainWindow.data()
                                 ? "the main window was destroyed from outside the program"
                                 : "a window of the program was destroyed from outside it");
            }
        }
        return false;
    }
};

}  // namespace

void WatchForDisplayLoss(CUSBRefirmDlg& mainWindow) {
    static bool installed = false;
    g_mainWindow = &mainWindow;
    g_watching.store(true);
    if (installed) return;
    installed = true;
    g_previousHandler = qInstallMessageHandler(OnQtMessage);
    // Registered after the application object, so it runs before the exit
    // handlers that would destroy it.
    std::atexit(OnExit);
    static WindowDestroyWatch destroyWatch;
    QCoreApplication::instance()->installNativeEventFilter(&destroyWatch);
}

void EndDisplayLossWatch() { g_watching.store(false); }
