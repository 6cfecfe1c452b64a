// SPDX-License-Identifier: MIT
// The window part's entry on Windows: the main window and its message loop,
// for the application object, which links this part in and calls it only in
// the window modes.

#include <windows.h>

#include <commctrl.h>

#include "app/WindowModule.h"
#include "app/win32/CUSBRefirmDlg.h"
#include "app/win32/SessionEnd.h"
#include "app/window/RunStarters.h"
#include "config/CConfig.h"

namespace {

std::int32_t LoadGuiLevel() {
    CConfig config;
    config.Load();  // a failed load leaves GUILEVEL at 0: the interactive run
    return config.m_guiLevel;
}

CUSBRefirmDlg* CreateMainWindow(int* /*argc*/, char** /*argv*/, void (* /*displayUnusable*/)()) {
    // The progress bar's class and the standard controls.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    auto* dialog = new CUSBRefirmDlg();
    dialog->SetGuiLevelSource(LoadGuiLevel);
    dialog->SetRunStarter(StartWindowRun);
    dialog->SetSessionEndHandlers(MaySessionEnd, EndWithSession);
    if (!dialog->Create()) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

int RunEventLoop() { return CUSBRefirmDlg::RunMessageLoop(); }

std::int32_t MainWindowResult(const CUSBRefirmDlg* dialog) { return dialog->m_result; }

void DestroyMainWindow(CUSBRefirmDlg* dialog) { delete dialog; }

constexpr WindowModuleApi kApi{CreateMainWindow, RunEventLoop, MainWindowResult, DestroyMainWindow};

}  // namespace

extern "C" const WindowModuleApi* usbrefirm_window_module() { return &kApi; }
