// SPDX-License-Identifier: MIT
#pragma once
// The subcommands of usbrefirm-tool. Each takes the arguments after its name
// and returns the process's exit status.

#include <string>
#include <vector>

#include "tools/tool/ToolOutput.h"

namespace tool {

using Arguments = std::vector<std::string>;

// Wrong or missing arguments (sysexits EX_USAGE), for every subcommand.
constexpr int kExitUsage = 64;

int RunCheck(const Arguments& arguments, const ToolOutput& output);
int RunList(const Arguments& arguments, const ToolOutput& output);
int RunPack(const Arguments& arguments, const ToolOutput& output);

// Each subcommand's --help text.
const char* CheckHelp();
const char* ListHelp();
const char* PackHelp();

// The arguments of a command that takes one flag and an optional package
// folder: false (with the usage on standard error) when there are others.
bool ParseFlagAndPackage(const Arguments& arguments, const std::string& flag, bool& flagGiven,
                         std::string& directory, const char* help, const ToolOutput& output);

// Enters the package folder: the updater reads a package from its working
// directory. False, with the reason on standard error, when it cannot.
bool EnterPackage(const std::string& directory, const ToolOutput& output);

}  // namespace tool
