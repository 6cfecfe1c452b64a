// SPDX-License-Identifier: MIT
#pragma once
// The one line on standard error of a window run that ends because its
// display, its window or its session went away: what happened, and what
// became of the printers.

#include <string>

#include "platform/TransferGuard.h"

// what: the cause ("the connection to the display was lost"); runEnded: only
// the run's closing screen was left; status: the exit status the program ends with.
std::string LossReportLine(const std::string& what, bool runEnded,
                           const platform::PrinterWorkAccount& account, int status);
