#pragma once
// Runs a check that may abort the process (a toolkit that cannot reach its
// display ends the program rather than report an error) in a child process of
// its own, with its output discarded.

namespace platform {

// True when check returned true in a child process; false when it returned
// false or the child ended otherwise (aborted, killed). When no child can be
// started the check is not made, and the answer is true.
bool SucceedsInChildProcess(bool (*check)());

}  // namespace platform
