// SPDX-License-Identifier: MIT
#pragma once
// The update the user watches in the main window: the licence agreement, the
// printer search, each printer's update with its progress, the report, and
// the buttons' final state. It speaks to the window only through IRunDisplay.

class CUSBaccess;
class IRunDisplay;
namespace platform {
class IUpdateJournal;
}

// Runs the whole update on the calling (worker) thread and returns when the
// run has ended; a wait after an update goes on on a thread of its own. The
// run is recorded in the system journal.
void RunInteractiveUpdate(IRunDisplay& display);
// The same on the given printer access (tests use fake printers), recorded in
// the given journal, if any.
void RunInteractiveUpdate(IRunDisplay& display, CUSBaccess& access,
                          platform::IUpdateJournal* journal = nullptr);
