// SPDX-License-Identifier: MIT
// The signals that end the program (SIGINT, SIGTERM, SIGHUP), held.
#include "platform/ProgramEndHold.h"

#include <signal.h>
#include <string.h>

#include <atomic>
#include <cstddef>

namespace platform::endhold {
namespace {

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kHeldCount = sizeof kHeldSignals / sizeof kHeldSignals[0];

// The first held signal; 0 when none arrived. Written by the handler, so it
// must be lock-free.
std::atomic<int> g_pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction g_saved[kHeldCount];

void HoldSignal(int number) {
    int none = 0;
    g_pendingSignal.compare_exchange_strong(none, number);
}

}  // namespace

void Install() {
    struct sigaction holder {};
    holder.sa_handler = HoldSignal;
    sigemptyset(&holder.sa_mask);
    // Reads and writes to the printer go on after the handler.
    holder.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kHeldCount; ++i) sigaction(kHeldSignals[i], &holder, &g_saved[i]);
}

void Restore() {
    for (std::size_t i = 0; i < kHeldCount; ++i) sigaction(kHeldSignals[i], &g_saved[i], nullptr);
}

int Pending() { return g_pendingSignal.load(); }

int TakePending() { return g_pendingSignal.exchange(0); }

bool EndsProgram(int request) {
    for (std::size_t i = 0; i < kHeldCount; ++i) {
        if (kHeldSignals[i] == request) return g_saved[i].sa_handler == SIG_DFL;
    }
    return false;
}

std::string RequestName(int request) {
    const char* name = sigabbrev_np(request);
    return std::string("SIG") + (name != nullptr ? name : "?");
}

// Raised again under the program's own disposition: the default ends the
// program as the signal would have, an ignored one stays ignored.
void Deliver(int request) { ::raise(request); }

}  // namespace platform::endhold
