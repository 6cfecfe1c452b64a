// SPDX-License-Identifier: MIT
#pragma once
// The window part of the program (Qt, the main window and its dialogs) lives in
// a module that is loaded only when a window mode is chosen, so the silent run
// starts without loading Qt and needs no display.

#include <cstdint>

class CUSBRefirmDlg;

struct WindowModuleApi {
    // Creates the application's GUI context and the main window from its
    // template, hidden; the window's initialisation shows it and starts its run.
    // Where the display cannot be opened the toolkit cannot go on: the module
    // calls displayUnusable, which ends the program. Null when the window
    // cannot be made for another reason.
    CUSBRefirmDlg* (*createMainWindow)(int* argc, char** argv, void (*displayUnusable)());
    // Runs the event loop until a quit request.
    int (*runEventLoop)();
    // The run result the main window keeps.
    std::int32_t (*mainWindowResult)(const CUSBRefirmDlg* dialog);
    // Deletes the main window and the GUI context.
    void (*destroyMainWindow)(CUSBRefirmDlg* dialog);
};

// The module's one exported symbol.
#define USBREFIRM_WINDOW_MODULE_ENTRY "usbrefirm_window_module"
extern "C" const WindowModuleApi* usbrefirm_window_module();
