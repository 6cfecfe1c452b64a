// SPDX-License-Identifier: MIT
#include "app/win32/SessionEnd.h"

#include <cstdio>

#include "app/win32/CUSBRefirmDlg.h"
#include "app/window/LossReport.h"
#include "config/Codes.h"
#include "platform/GuiWorkQueue.h"
#include "platform/TransferGuard.h"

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
    GuiWorkQueue::AbandonAll();
    const platform::PrinterWorkAccount account = platform::EndPrinterWork();
    std::fputs(LossReportLine("the Windows session ended", runEnded, account, status).c_str(),
               stderr);
    std::fflush(stderr);
    ::ExitProcess(static_cast<UINT>(status));
}
