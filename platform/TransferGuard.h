#pragma once
// Holds the signals that would end the program (SIGINT, SIGTERM, SIGHUP) while
// firmware goes to a printer: a printer whose data stops halfway may no longer
// start. A signal that arrives while a guard lives is kept, and acted on as
// the program would have acted on it when the last guard ends. Outside guards
// the signals do what they did before. Guards may nest and live on any thread.

namespace platform {

class TransferGuard {
public:
    TransferGuard();
    ~TransferGuard();
    TransferGuard(const TransferGuard&) = delete;
    TransferGuard& operator=(const TransferGuard&) = delete;
};

}  // namespace platform
