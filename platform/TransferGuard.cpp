#include "platform/TransferGuard.h"

#include <signal.h>

#include <atomic>
#include <cstddef>
#include <mutex>

namespace platform {
namespace {

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kHeldCount = sizeof kHeldSignals / sizeof kHeldSignals[0];

// The first held signal; 0 when none arrived. Written by the handler, so it
// must be lock-free.
std::atomic<int> g_pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

std::mutex g_mutex;
int g_depth = 0;
struct sigaction g_saved[kHeldCount];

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

}  // namespace

TransferGuard::TransferGuard() {
    std::lock_guard lock(g_mutex);
    if (g_depth++ == 0) InstallHolders();
}

// The held signal is raised again under the program's own disposition: the
// default ends the program as the signal would have, an ignored one stays
// ignored.
TransferGuard::~TransferGuard() {
    int held = 0;
    {
        std::lock_guard lock(g_mutex);
        if (--g_depth != 0) return;
        RestoreDispositions();
        held = g_pendingSignal.exchange(0);
    }
    if (held != 0) ::raise(held);
}

}  // namespace platform
