// SPDX-License-Identifier: MIT
#pragma once
// The run behind the hidden main window: an unattended update that can ask
// for a firmware file, whose run result becomes the exit status. It ends by
// quitting when nobody was asked anything, or with a small closing message.

#include <cstdint>

class CUSBaccess;
class CUSBRefirmDlg;
namespace platform {
class IUpdateJournal;
}

// Thread procedure; returns the run result, also kept in the window's m_result.
// The run is recorded in the system journal.
std::int32_t RunHiddenUpdate(CUSBRefirmDlg* dialog);
// The same on the given printer access (tests use fake printers), recorded in
// the given journal, if any.
std::int32_t RunHiddenUpdate(CUSBRefirmDlg* dialog, CUSBaccess& access,
                             platform::IUpdateJournal* journal = nullptr);
