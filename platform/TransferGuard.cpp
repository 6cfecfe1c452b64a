// SPDX-License-Identifier: MIT
#include "platform/TransferGuard.h"

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "platform/ProgramEndHold.h"

namespace platform {
namespace {

// Guards the transfers' depth, the gate and the account below.
std::mutex g_mutex;
std::condition_variable g_workEnded;
int g_depth = 0;
bool g_gateClosed = false;
int g_commands = 0;
PrinterWorkAccount g_account;
// The transfers that ended while a signal was held, each as "printer
// completed" or "printer failed", for the line the program ends with.
std::string g_endedWhileHeld;
std::size_t g_endedWhileHeldCount = 0;

}  // namespace

TransferGuard::TransferGuard() {
    std::lock_guard lock(g_mutex);
    if (g_depth++ == 0) endhold::Install();
}

// The held request is acted on as the system would have: a program about to
// end says first what became of the transfer.
TransferGuard::~TransferGuard() {
    int held = 0;
    PrinterWorkAccount account;
    std::string endedWhileHeld;
    std::size_t endedCount = 0;
    {
        std::lock_guard lock(g_mutex);
        if (--g_depth != 0) return;
        held = endhold::TakePending();
        if (held != 0 && endhold::EndsProgram(held)) account = g_account;
        endedWhileHeld.swap(g_endedWhileHeld);
        endedCount = std::exchange(g_endedWhileHeldCount, 0);
        endhold::Restore();
    }
    g_workEnded.notify_all();
    if (held == 0) return;
    const std::string name = endhold::RequestName(held);
    if (account.anyTransfer && endedCount > 1) {
        // Several printers were receiving firmware at once: each is named.
        std::fprintf(stderr,
                     "usbrefirm: %s arrived during the firmware transfers to %zu printers; "
                     "each was let finish: %s; the program ends now.\n",
                     name.c_str(), endedCount, endedWhileHeld.c_str());
        std::fflush(stderr);
    } else if (account.anyTransfer) {
        std::fprintf(stderr,
                     "usbrefirm: %s arrived during the firmware transfer to the printer %s; "
                     "the transfer was let finish and %s; the program ends now.\n",
                     name.c_str(), account.lastPrinter.c_str(),
                     account.lastComplete ? "completed (every byte sent)" : "failed");
        std::fflush(stderr);
    }
    endhold::Deliver(held);
}

bool EnterPrinterCommand(bool continuesTransfer) {
    std::lock_guard lock(g_mutex);
    // A held signal ends the program once the transfers under way have ended:
    // with several printers updated at once, none may start a new one meanwhile.
    const bool ending = g_gateClosed || endhold::Pending() != 0;
    if (ending && !(continuesTransfer && g_depth > 0)) return false;
    ++g_commands;
    return true;
}

void LeavePrinterCommand() {
    {
        std::lock_guard lock(g_mutex);
        --g_commands;
    }
    g_workEnded.notify_all();
}

void NoteTransferEnd(const std::string& printer, bool complete) {
    std::lock_guard lock(g_mutex);
    g_account.anyTransfer = true;
    if (g_gateClosed) g_account.transferUnderWay = true;
    g_account.lastComplete = complete;
    g_account.lastPrinter = printer;
    if (endhold::Pending() != 0) {
        if (g_endedWhileHeldCount++ > 0) g_endedWhileHeld += ", ";
        g_endedWhileHeld += printer + (complete ? " completed (every byte sent)" : " failed");
    }
}

PrinterWorkAccount EndPrinterWork() {
    std::unique_lock lock(g_mutex);
    g_gateClosed = true;
    g_workEnded.wait(lock, [] { return g_commands == 0 && g_depth == 0; });
    return g_account;
}

}  // namespace platform
