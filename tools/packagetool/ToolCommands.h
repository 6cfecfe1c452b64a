// SPDX-License-Identifier: MIT
#pragma once
// The commands of usbrefirm-tool: each one's options, operands, help text and
// what it does. ToolMain reads the command line for them.

#include <sysexits.h>

#include <cstddef>
#include <span>
#include <string_view>

#include "tools/packagetool/CommandLine.h"
#include "tools/packagetool/ToolOutput.h"

namespace packagetool {

// Wrong or missing arguments, as in every program of the project (sysexits
// EX_USAGE).
constexpr int kExitUsage = EX_USAGE;
// A program of the installation that a command needs is missing or cannot be
// started (sysexits EX_UNAVAILABLE).
constexpr int kExitUnavailable = EX_UNAVAILABLE;

struct Command {
    std::string_view name;
    std::string_view summary;  // one line for the overview
    // The --help text; its lines up to the first empty one are the usage.
    const char* help;
    // Besides -h/--help, -V/--version and --color, which every command takes.
    std::span<const OptionSpec> options;
    std::size_t leastOperands;
    std::size_t mostOperands;
    int (*run)(const ParsedOptions& options, const ToolOutput& output);
};

extern const Command kCheckCommand;
extern const Command kListCommand;
extern const Command kPackCommand;
extern const Command kHistoryCommand;
extern const Command kUpdateCommand;

}  // namespace packagetool
