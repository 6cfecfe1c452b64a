// SPDX-License-Identifier: MIT
#pragma once
// The update the user watches in the main window: the licence agreement, the
// printer search, each printer's update with its progress, the report, and
// the buttons' final state. It speaks to the window only through IRunDisplay.

class CUSBaccess;
class IRunDisplay;

// Runs the whole update on the calling (worker) thread and returns when the
// run has ended; a wait after an update goes on on a thread of its own.
void RunInteractiveUpdate(IRunDisplay& display);
// The same on the given printer access (tests use fake printers).
void RunInteractiveUpdate(IRunDisplay& display, CUSBaccess& access);
