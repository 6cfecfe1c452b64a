// SPDX-License-Identifier: MIT
// usbrefirm-tool: checks an update package, lists its printers and packs
// firmware files, with the updater's own configuration, decoding and printer
// code, so it always reads a package as the updater does.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>

#include "platform/StandardStreams.h"
#include "tools/tool/ToolCommands.h"

namespace tool {
namespace {

// Dispatches the command line of usbrefirm-tool to its subcommands and provides the argument
// helpers they share. main sets up the streams, handles the version and help requests, then looks
// the first argument up in kCommands and runs the entry with the remaining arguments. The same
// table feeds the usage text and the help lookup, so a new entry appears in all three. The
// subcommand's return value becomes the exit status.
struct Command {
    std::string_view name;
    int (*run)(const Arguments&, const ToolOutput&);
    const char* (*help)();
    std::string_view summary;
};
// The usage text pads names to 8 columns, so a name may have at most 8 characters; with a longer
// one the unsigned subtraction there would wrap to a huge count.
constexpr Command kCommands[] = {
    {"check", RunCheck, CheckHelp, "report the problems of an update package"},
    {"list", RunList, ListHelp, "show the connected printers and what the updater would do"},
    {"pack", RunPack, PackHelp, "write a firmware file from an image and a version"},
};

void PrintUsage(std::ostream& out) {
    out << "usage: usbrefirm-tool COMMAND [ARGUMENTS]\n"
           "       usbrefirm-tool help [COMMAND] | COMMAND --help | --version\n\n"
           "Tools for update packages of usbrefirm. Commands:\n";
    for (const Command& command : kCommands) {
        out << "  " << command.name << std::string(8 - command.name.size(), ' ') << command.summary
            << '\n';
    }
    out << "\nSee usbrefirm-tool(1).\n";
}

// The pointer refers to the static table and stays valid for the whole run; nullptr means an
// unknown name, and matching is exact.
const Command* FindCommand(std::string_view name) {
    for (const Command& command : kCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

int Help(const Arguments& arguments, const ToolOutput& output) {
    if (arguments.empty()) {
        PrintUsage(output.Out());
        return 0;
    }
    // Only the first argument selects a command; further ones are ignored.
    const Command* command = FindCommand(arguments.front());
    if (command == nullptr) {
        output.Error("no command '" + arguments.front() + "'");
        return kExitUsage;
    }
    output.Out() << command->help();
    return 0;
}

}  // namespace

bool ParseFlagAndPackage(const Arguments& arguments, const std::string& flag, bool& flagGiven,
                         std::string& directory, const char* help, const ToolOutput& output) {
    // Both results get their defaults first, so the caller's old values do not matter and an
    // absent folder means the current one.
    flagGiven = false;
    directory = std::string(1, '.');  // the current folder
    bool directoryGiven = false;
    for (const std::string& argument : arguments) {
        // The flag may stand before or after the folder and may be repeated. A second folder, or
        // anything else that begins with "-", ends in the error below.
        if (argument == flag) {
            flagGiven = true;
        } else if (!argument.starts_with("-") && !directoryGiven) {
            directory = argument;
            directoryGiven = true;
        } else {
            output.Error("unexpected argument '" + argument + "'\n" + help);
            return false;
        }
    }
    return true;
}

bool EnterPackage(const std::string& directory, const ToolOutput& output) {
    // This changes the working directory of the whole process, so relative paths used afterwards
    // resolve inside the package. Entering a second relative folder would start from the first.
    if (chdir(directory.c_str()) == 0) return true;
    output.Error("cannot open the package folder " + directory + ": " + std::strerror(errno));
    return false;
}

}  // namespace tool

int main(int argc, char** argv) {
    using namespace tool;
    // Comes before the first use of a standard stream.
    platform::SecureStandardStreams();
    const ToolOutput output = ToolOutput::ForStandardStreams();
    // argc can be 0, and then there is no program name to skip; the range is empty instead of
    // starting past its end.
    const Arguments arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (arguments.empty()) {
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    const std::string& name = arguments.front();
    const Arguments rest(arguments.begin() + 1, arguments.end());
    // Only the first argument is compared, so pack can have a --version option of its own.
    if (name == "--version") {
        std::cout << "usbrefirm-tool " << USBREFIRM_VERSION << '\n';
        return 0;
    }
    if (name == "help" || name == "--help" || name == "-h") return Help(rest, output);
    const Command* command = FindCommand(name);
    if (command == nullptr) {
        output.Error("no command '" + name + "'; usbrefirm-tool help lists them");
        return kExitUsage;
    }
    // A help request anywhere after the command wins before run is called, so no folder is
    // entered, no printer asked and no file written, even if the other arguments are wrong.
    for (const std::string& argument : rest) {
        if (argument == "--help" || argument == "-h") {
            std::cout << command->help();
            return 0;
        }
    }
    return command->run(rest, output);
}
