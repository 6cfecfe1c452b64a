// SPDX-License-Identifier: MIT
// The main window's text helpers, the runs' own formatting.

#include "app/win32/CUSBRefirmDlg.h"
#include "config/MessageFormat.h"

std::string CUSBRefirmDlg::FormatVersionText(std::uint16_t version) {
    return ::FormatVersionText(version);
}

std::string CUSBRefirmDlg::FormatMessageText(const std::string& format,
                                             const std::string& argument) {
    return ::FormatMessageText(format, argument);
}
