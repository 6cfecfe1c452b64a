// SPDX-License-Identifier: MIT
#pragma once
// The standard streams a program may count on. Started with descriptor 0, 1
// or 2 closed (by a service manager, a careless script), the next file the
// program opens would take that number: a printer's node as descriptor 2
// would receive every message meant for standard error. And a reader of
// standard error that has gone must cost only the lost line, not the run.

#include <string>

namespace platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, and
// ignores SIGPIPE, so a write to a pipe without a reader fails with EPIPE.
// Call it first in main, before anything opens a file.
void SecureStandardStreams();

// Whether standard error is a terminal, where a person reads it as the
// program runs (not a file, a pipe or /dev/null).
bool StandardErrorIsTerminal();

// Writes the line and its line end on standard error.
void PrintErrorLine(const std::string& line);

}  // namespace platform
