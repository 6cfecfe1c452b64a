// SPDX-License-Identifier: MIT
#include "app/win32/SessionEnd.h"

#include <cstdio>
#include <string>

#include "app/win32/CUSBRefirmDlg.h"
#include "app/win32/GuiThreadQueue.h"
#include "config/Codes.h"
#include "platform/TransferGuard.h"

namespace {

// What the line on standard error says of the printers.
std::string WhatBecameOfThePrinters(const platform::PrinterWorkAccount& account) {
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

bool MaySessionEnd(CUSBRefirmDlg& mainWindow) {
    if (!mainWindow.HasWorkingThreads()) return true;
    ::ShutdownBlockReasonCreate(mainWindow.Handle(),
                                L"A printer firmware update is under way. Ending the session "
                                L"now may leave the printer unusable.");
    return false;
}

void EndWithSession(CUSBRefirmDlg& mainWindow) {
    const bool runEnded = !mainWindow.HasWorkingThreads();
    const int status = runEnded ? mainWindow.m_result : exitstatus::kDisplayLost;
    // A run waiting on the window goes on without it, to the end of its
    // transfer; the gate keeps anything new from reaching a printer.
    GuiThreadQueue::AbandonAll();
    const platform::PrinterWorkAccount account = platform::EndPrinterWork();
    std::fprintf(stderr, "usbrefirm: the Windows session ended%s; %s. The program ends here "
                         "(exit status %d).\n",
                 runEnded ? " after the update run had ended" : "",
                 WhatBecameOfThePrinters(account).c_str(), status);
    std::fflush(stderr);
    ::ExitProcess(static_cast<UINT>(status));
}
