// The window module's entry: the GUI context and the main window, for the
// application object, which loads this module only in the window modes.

#include <QApplication>

#include <memory>

#include "app/CUSBRefirmDlg.h"
#include "app/RunStarters.h"
#include "app/WindowModule.h"

namespace {

std::unique_ptr<QApplication> g_application;

CUSBRefirmDlg* CreateMainWindow(int* argc, char** argv) {
    g_application = std::make_unique<QApplication>(*argc, argv);
    // Only Exit ends the program: closing a dialog of a run must not.
    QApplication::setQuitOnLastWindowClosed(false);
    // The name the settings would be kept under; the updater stores none.
    QCoreApplication::setOrganizationName(
        QString::fromUtf8("アプリケーション ウィザードで生成されたローカル アプリケーション"));
    QCoreApplication::setApplicationName(QStringLiteral("usbrefirm"));
    QGuiApplication::setDesktopFileName(QStringLiteral(USBREFIRM_APP_ID));
    QApplication::setWindowIcon(res::ApplicationIcon());
    auto* dialog = new CUSBRefirmDlg();
    dialog->SetRunStarter(StartWindowRun);
    dialog->Create();
    return dialog;
}

int RunEventLoop() { return QApplication::exec(); }

std::int32_t MainWindowResult(const CUSBRefirmDlg* dialog) { return dialog->m_result; }

void DestroyMainWindow(CUSBRefirmDlg* dialog) {
    delete dialog;
    g_application.reset();
}

constexpr WindowModuleApi kApi{CreateMainWindow, RunEventLoop, MainWindowResult, DestroyMainWindow};

}  // namespace

extern "C" __attribute__((visibility("default"))) const WindowModuleApi* usbrefirm_window_module() {
    return &kApi;
}
