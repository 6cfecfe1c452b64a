// SPDX-License-Identifier: MIT
#pragma once
// The system's requests to end the program (signals here, console control
// events on Windows), held while firmware goes to a printer: TransferGuard
// installs the hold with its first guard and acts on a held request when
// its last guard ends.

#include <string>

namespace platform::endhold {

// Starts holding; a request that arrives is kept instead of ending the
// program. Called with TransferGuard's lock held.
void Install();
// Stops holding: the program's own handling applies again.
void Restore();
// The first request that arrived while held, or 0; TakePending clears it.
int Pending();
int TakePending();
// Whether the held request ends the program under its own handling.
bool EndsProgram(int request);
// The request's name for the closing line ("SIGTERM").
std::string RequestName(int request);
// Acts on the request as the system would have when it arrived.
void Deliver(int request);

}  // namespace platform::endhold
