// SPDX-License-Identifier: MIT
#pragma once
// A window run outlives its display. When the connection to the display
// breaks (the session ends, the X server dies, an ssh connection drops), Qt
// ends the program from inside its event loop, and exit handlers would tear
// the application down under the run's threads, mid-transfer. When the main
// window is destroyed from outside, nothing could end the program any more.
//
// Instead, in both cases and for any fatal error the toolkit reports: no new
// printer command starts, a firmware transfer under way goes on to its last
// byte, one line on standard error says what became of it, and the program
// ends with exitstatus::kDisplayLost; or, where the run had already ended and
// only its closing screen was left, with the run's own exit status.

class CUSBRefirmDlg;

// Watches from now until EndDisplayLossWatch: Qt's reports of a broken display
// connection or a fatal error, any exit from inside the toolkit, and the
// destruction of the main window's or another top-level window's native
// window by another client. Call on the
// GUI thread once the application object exists, before a run starts.
void WatchForDisplayLoss(CUSBRefirmDlg& mainWindow);

// The program ends the orderly way from here on (its event loop has
// returned): an exit is no longer a loss.
void EndDisplayLossWatch();
