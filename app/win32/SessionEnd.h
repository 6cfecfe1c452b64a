// SPDX-License-Identifier: MIT
#pragma once
// A window run outlives its session. When Windows ends the session (log off,
// shut down) while a run works, the main window first asks to keep it, with
// the reason shown to the user; where the session ends anyway, no new
// printer command starts, a firmware transfer under way goes on to its last
// byte, one line on standard error says what became of it, and the program
// ends with exitstatus::kDisplayLost; or, where the run had already ended and
// only its closing screen was left, with the run's own exit status.

#include <windows.h>

class CUSBRefirmDlg;

// WM_QUERYENDSESSION: whether the session may end now.
bool MaySessionEnd(CUSBRefirmDlg& mainWindow);
// WM_ENDSESSION with the session ending; does not return.
[[noreturn]] void EndWithSession(CUSBRefirmDlg& mainWindow);
