// SPDX-License-Identifier: MIT
#pragma once
// Runs a check that may abort the process (a toolkit that cannot reach its
// display ends the program rather than report an error) in a child process of
// its own, with its output discarded.

namespace platform {

// True when check returned true in a child process; false when it returned
// false or the child ended otherwise (aborted, killed). When no child can be
// started the check is not made, and the answer is true.
//
// afterPass, when given, runs in this process whenever the answer is true.
// A child that passed stays alive until afterPass has returned, so what the
// check opened stays open meanwhile: an X server whose last client leaves
// resets itself, and may drop a connection that is being made during the
// reset, such as the one afterPass opens to the display the check just found.
//
// meanwhile, when given, runs in this process while the child checks, and
// before afterPass: work of this process that does not depend on the answer.
bool SucceedsInChildProcess(bool (*check)(), void (*afterPass)() = nullptr,
                            void (*meanwhile)() = nullptr);

}  // namespace platform
