// SPDX-License-Identifier: MIT
// The console's requests to end the program, held: Ctrl-C and Ctrl-Break
// are kept and acted on later; closing the console window, logging off and
// shutting down end the process as soon as the handler returns, so the
// handler never returns and the last transfer's end ends the process (within
// the time Windows gives a handler: a few seconds at a close, longer at a
// shutdown).
#include "platform/ProgramEndHold.h"

#include <windows.h>

#include <atomic>

namespace platform::endhold {
namespace {

// The first held event, plus one (CTRL_C_EVENT is 0); 0 when none arrived.
std::atomic<int> g_pending{0};

// The exit status of a console program ended by its console.
constexpr UINT kEndedByConsole = 0xC000013A;

bool EndsOnReturn(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI HoldEvent(DWORD event) {
    int none = 0;
    g_pending.compare_exchange_strong(none, static_cast<int>(event) + 1);
    // The process ends when this returns (or when Windows stops waiting):
    // it returns never, and the last guard's end ends the process instead.
    if (EndsOnReturn(event)) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void Install() { SetConsoleCtrlHandler(HoldEvent, TRUE); }

void Restore() { SetConsoleCtrlHandler(HoldEvent, FALSE); }

int Pending() { return g_pending.load(); }

int TakePending() { return g_pending.exchange(0); }

bool EndsProgram(int request) { return request != 0; }

std::string RequestName(int request) {
    switch (static_cast<DWORD>(request - 1)) {
        case CTRL_C_EVENT:
            return "Ctrl-C";
        case CTRL_BREAK_EVENT:
            return "Ctrl-Break";
        case CTRL_CLOSE_EVENT:
            return "The closing of the console";
        case CTRL_LOGOFF_EVENT:
            return "The user's logoff";
        case CTRL_SHUTDOWN_EVENT:
            return "The system's shutdown";
        default:
            return "A request to end";
    }
}

// As the console's own handling would have: the process ends.
void Deliver(int request) {
    if (request != 0) ExitProcess(kEndedByConsole);
}

}  // namespace platform::endhold
