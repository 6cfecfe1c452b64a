// SPDX-License-Identifier: MIT
#pragma once
// The few arguments the updater answers before it reads its package: help and
// version, which print and end the program without touching any printer.
// Other arguments that look like options are refused, so a mistyped one never
// starts an update; arguments that are not options (a launcher passing a path)
// are ignored.

#include <optional>

// Answers the command line when it asks for something other than an update:
// prints the help, the version or (on standard error) the usage, and returns
// the exit status. nullopt when the update should run.
std::optional<int> AnswerCommandLine(int argc, char** argv);
