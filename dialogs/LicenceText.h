// SPDX-License-Identifier: MIT
#pragma once
// The licence text as the licence dialog shows it, whatever draws the dialog.

#include <string>

namespace dialogs {

// Joins the lines of a text file, each followed by CR LF. A line ends at
// LF, with a CR directly before it; a last line without a line end counts.
std::string JoinLicenceLines(const std::string& fileText);

}  // namespace dialogs
