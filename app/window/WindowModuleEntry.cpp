// SPDX-License-Identifier: MIT
// The window module's entry: the GUI context and the main window, for the
// application object, which loads this module only in the window modes.

#include <dlfcn.h>

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "app/window/CUSBRefirmDlg.h"
#include "app/window/DisplayLoss.h"
#include "app/window/RunStarters.h"
#include "app/window/ToolkitNotices.h"
#include "app/WindowModule.h"

namespace {

std::unique_ptr<QApplication> g_application;

// The updater reads no arguments, but Qt takes its own (-platform, -display,
// ...) from the command line it is given: it gets the program's name alone.
// QApplication keeps both for its lifetime.
int g_toolkitArgc = 1;
char* g_toolkitArgv[] = {nullptr, nullptr};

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

// Reads the font configuration, as the first font looked up would.
void ReadFontConfiguration() {
    if (auto* init = FontconfigFunction<int()>("FcInit")) init();
}

// A message of Qt's, kept until it can be passed on.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

// A kept text as the context had it: null stays null.
const char* ContextText(const QByteArray& text) { return text.isNull() ? nullptr : text.constData(); }

std::mutex g_heldMutex;  // Qt may write from a thread of its own
std::vector<HeldMessage> g_heldMessages;
void (*g_displayUnusable)() = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt's end where the display cannot be opened.
    if (type == QtFatalMsg) {
        if (g_displayUnusable != nullptr) g_displayUnusable();
        std::abort();  // not reached: the caller ends the program
    }
    const std::lock_guard lock(g_heldMutex);
    g_heldMessages.push_back(HeldMessage{type, QByteArray(context.file), context.line,
                                         QByteArray(context.function),
                                         QByteArray(context.category), message});
}

// Where DISPLAY or WAYLAND_DISPLAY is set but names no display that can be
// opened, Qt ends the process from inside QApplication's constructor, with a
// fatal message after lines of plugin text. Its messages are held back while
// the constructor runs: a fatal one ends the program with the caller's one
// line instead of Qt's abort, the others are passed on once the display is
// open. The font configuration (tens of files parsed when the first font is
// looked up, as the main window's template is built) does not depend on the
// display and is read meanwhile on the thread returned, which the caller
// joins before the first font is looked up.
std::jthread OpenDisplay(void (*displayUnusable)()) {
    std::jthread fonts;
    try {
        fonts = std::jthread(ReadFontConfiguration);
    } catch (const std::system_error&) {
        // No thread to be had: the first font looked up reads it.
    }
    g_displayUnusable = displayUnusable;
    const QtMessageHandler passOn = qInstallMessageHandler(HoldMessage);
    g_application = std::make_unique<QApplication>(g_toolkitArgc, g_toolkitArgv);
    qInstallMessageHandler(passOn);
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(g_heldMutex);
        held.swap(g_heldMessages);
    }
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(ContextText(message.file), message.line,
                                         ContextText(message.function),
                                         ContextText(message.category));
        passOn(message.type, context, message.text);
    }
    return fonts;
}

CUSBRefirmDlg* CreateMainWindow(int* argc, char** argv, void (*displayUnusable)()) {
    static char programName[] = "usbrefirm";
    g_toolkitArgv[0] = *argc > 0 && argv[0] != nullptr ? argv[0] : programName;
    QuietSessionNotices();
    std::jthread fonts = OpenDisplay(displayUnusable);
    // Only Exit ends the program: closing a dialog of a run must not.
    QApplication::setQuitOnLastWindowClosed(false);
    // The name the settings would be kept under; the updater stores none.
    QCoreApplication::setOrganizationName(
        QString::fromUtf8("アプリケーション ウィザードで生成されたローカル アプリケーション"));
    QCoreApplication::setApplicationName(QStringLiteral("usbrefirm"));
    QGuiApplication::setDesktopFileName(QStringLiteral(USBREFIRM_APP_ID));
    QApplication::setWindowIcon(res::ApplicationIcon());
    if (fonts.joinable()) fonts.join();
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
