// SPDX-License-Identifier: MIT
#pragma once
// Which run the main window starts once it is initialised.

#include <cstdint>

class CUSBRefirmDlg;

// The hidden-window run when GUILEVEL is -1, else the interactive run, each
// on a thread that the window owns.
void StartWindowRun(CUSBRefirmDlg& dialog, std::int32_t guiLevel);
