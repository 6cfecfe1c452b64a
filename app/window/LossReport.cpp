// SPDX-License-Identifier: MIT
#include "app/window/LossReport.h"

namespace {

// What the line says of the printers.
std::string WhatBecameOfThePrinters(const platform::PrinterWorkAccount& account) {
    // Tested before anyTransfer, because a transfer that was interrupted by the loss is reported
    // as such, with lastPrinter and lastComplete describing how it ended.
    if (account.transferUnderWay) {
        return "the firmware transfer to the printer " + account.lastPrinter +
               " was under way and was let finish: it " +
               (account.lastComplete ? "completed (every byte sent)" : "failed");
    }
    if (account.anyTransfer) {
        return std::string("no firmware transfer was under way; the last one, to the printer ") +
               account.lastPrinter + ", " + (account.lastComplete ? "had completed" : "had failed");
    }
    return "no firmware had been sent to any printer";
}

}  // namespace

// With "the window was lost", runEnded true, no transfer and status 0 this gives "usbrefirm: the
// window was lost after the update run had ended; no firmware had been sent to any printer. The
// program ends here (exit status 0)."
std::string LossReportLine(const std::string& what, bool runEnded,
                           const platform::PrinterWorkAccount& account, int status) {
    return "usbrefirm: " + what + (runEnded ? " after the update run had ended" : "") + "; " +
           WhatBecameOfThePrinters(account) + ". The program ends here (exit status " +
           std::to_string(status) + ").\n";
}
