// SPDX-License-Identifier: MIT
#include "platform/TransferGuard.h"

#include <signal.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace platform {
namespace {

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kHeldCount = sizeof kHeldSignals / sizeof kHeldSignals[0];

// The first held signal; 0 when none arrived. Written by the handler, so it
// must be lock-free.
std::atomic<int> g_pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Guards the transfers' depth, the gate and the account below.
std::mutex g_mutex;
std::condition_variable g_workEnded;
int g_depth = 0;
struct sigaction g_saved[kHeldCount];
bool g_gateClosed = false;
int g_commands = 0;
PrinterWorkAccount g_account;
// The transfers that ended while a signal was held, each as "printer
// completed" or "printer failed", for the line the program ends with.
std::string g_endedWhileHeld;
std::size_t g_endedWhileHeldCount = 0;

void HoldSignal(int number) {
    int none = 0;
    g_pendingSignal.compare_exchange_strong(none, number);
}

void InstallHolders() {
    struct sigaction holder {};
    holder.sa_handler = HoldSignal;
    sigemptyset(&holder.sa_mask);
    // Reads and writes to the printer go on after the handler.
    holder.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kHeldCount; ++i) sigaction(kHeldSignals[i], &holder, &g_saved[i]);
}

void RestoreDispositions() {
    for (std::size_t i = 0; i < kHeldCount; ++i) sigaction(kHeldSignals[i], &g_saved[i], nullptr);
}

// Whether the held signal ends the program under its own disposition.
bool EndsProgram(int number) {
    for (std::size_t i = 0; i < kHeldCount; ++i) {
        if (kHeldSignals[i] == number) return g_saved[i].sa_handler == SIG_DFL;
    }
    return false;
}

}  // namespace

TransferGuard::TransferGuard() {
    std::lock_guard lock(g_mutex);
    if (g_depth++ == 0) InstallHolders();
}

// The held signal is raised again under the program's own disposition: the
// default ends the program as the signal would have, an ignored one stays
// ignored. A program about to end says first what became of the transfer.
TransferGuard::~TransferGuard() {
    int held = 0;
    PrinterWorkAccount account;
    std::string endedWhileHeld;
    std::size_t endedCount = 0;
    {
        std::lock_guard lock(g_mutex);
        if (--g_depth != 0) return;
        held = g_pendingSignal.exchange(0);
        if (held != 0 && EndsProgram(held)) account = g_account;
        endedWhileHeld.swap(g_endedWhileHeld);
        endedCount = std::exchange(g_endedWhileHeldCount, 0);
        RestoreDispositions();
    }
    g_workEnded.notify_all();
    if (held == 0) return;
    const char* name = sigabbrev_np(held);
    if (account.anyTransfer && endedCount > 1) {
        // Several printers were receiving firmware at once: each is named.
        std::fprintf(stderr,
                     "usbrefirm: SIG%s arrived during the firmware transfers to %zu printers; "
                     "each was let finish: %s; the program ends now.\n",
                     name != nullptr ? name : "?", endedCount, endedWhileHeld.c_str());
        std::fflush(stderr);
    } else if (account.anyTransfer) {
        std::fprintf(stderr,
                     "usbrefirm: SIG%s arrived during the firmware transfer to the printer %s; "
                     "the transfer was let finish and %s; the program ends now.\n",
                     name != nullptr ? name : "?", account.lastPrinter.c_str(),
                     account.lastComplete ? "completed (every byte sent)" : "failed");
        std::fflush(stderr);
    }
    ::raise(held);
}

bool EnterPrinterCommand(bool continuesTransfer) {
    std::lock_guard lock(g_mutex);
    // A held signal ends the program once the transfers under way have ended:
    // with several printers updated at once, none may start a new one meanwhile.
    const bool ending = g_gateClosed || g_pendingSignal.load() != 0;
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
    if (g_pendingSignal.load() != 0) {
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
