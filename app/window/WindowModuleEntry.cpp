// SPDX-License-Identifier: MIT
// The window module's entry: the GUI context and the main window, for the
// application object, which loads this module only in the window modes.

#include <dlfcn.h>

#include <QApplication>

#include <memory>

#include "app/window/CUSBRefirmDlg.h"
#include "app/window/DisplayLoss.h"
#include "app/window/RunStarters.h"
#include "app/window/ToolkitNotices.h"
#include "app/WindowModule.h"
#include "platform/process/ChildProbe.h"

namespace {

std::unique_ptr<QApplication> g_application;

// The updater reads no arguments, but Qt takes its own (-platform, -display,
// ...) from the command line it is given: it gets the program's name alone.
// QApplication keeps both for its lifetime.
int g_toolkitArgc = 1;
char* g_toolkitArgv[] = {nullptr, nullptr};

void ConnectToDisplay() {
    g_application = std::make_unique<QApplication>(g_toolkitArgc, g_toolkitArgv);
}

// A function of fontconfig, which came in with Qt's libraries and stays
// loaded with them; nothing where it did not come in.
template <typename Function>
Function* FontconfigFunction(const char* name) {
    void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (fontconfig == nullptr) return nullptr;
    auto* function = reinterpret_cast<Function*>(dlsym(fontconfig, name));
    dlclose(fontconfig);
    return function;
}

// The font configuration (tens of files parsed when the first font is
// looked up, as the main window's template is built) does not depend on the
// display: it is read while the child process tries the display.
void ReadFontConfiguration() {
    if (auto* init = FontconfigFunction<int()>("FcInit")) init();
}

// Without a display no font is ever looked up: what the configuration took
// goes back before the program ends.
void DropFontConfiguration() {
    if (auto* fini = FontconfigFunction<void()>("FcFini")) fini();
}

// Where DISPLAY or WAYLAND_DISPLAY is set but names no display that can be
// opened, Qt aborts the process from inside its constructor. Made first in a
// child process, the failure becomes an answer. The child keeps its
// connection (it ends without closing it) until this process has its own, so
// that an X server with no other client does not reset in between.
bool OpenDisplay() {
    const bool opened = platform::SucceedsInChildProcess(
        [] {
            new QApplication(g_toolkitArgc, g_toolkitArgv);
            return true;
        },
        ConnectToDisplay, ReadFontConfiguration);
    if (!opened) DropFontConfiguration();
    return opened;
}

CUSBRefirmDlg* CreateMainWindow(int* argc, char** argv) {
    static char programName[] = "usbrefirm";
    g_toolkitArgv[0] = *argc > 0 && argv[0] != nullptr ? argv[0] : programName;
    QuietSessionNotices();
    if (!OpenDisplay()) return nullptr;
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
    WatchForDisplayLoss(*dialog);
    dialog->Create();
    return dialog;
}

int RunEventLoop() {
    const int code = QApplication::exec();
    EndDisplayLossWatch();
    return code;
}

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
