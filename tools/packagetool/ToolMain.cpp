// SPDX-License-Identifier: MIT
// usbrefirm-tool: checks an update package, lists its printers, packs
// firmware files and reads the updater's journal entries, with the updater's own configuration, decoding and printer
// code, so it always reads a package as the updater does.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StandardStreams.h"
#include "tools/packagetool/ToolCommands.h"
#include "usbrefirm/Version.h"

namespace packagetool {
namespace {

// Turns the argument vector into the run of one command and its exit status. RunTool reads the
// common options up to the first operand, which names the command; RunCommand then reads the
// remaining arguments against that command's options joined with the common ones, checks the
// operand count and calls its run function. The colour chosen in the first pass is the starting
// value of the second, so a --color after the command name wins. Usage errors end in UsageError,
// which writes to standard error and returns kExitUsage.
constexpr std::string_view kProgram = "usbrefirm-tool";
constexpr std::string_view kHelpCommand = "help";

// The first string is the key that Has and Value look up, the second the long name typed. The
// version option's key differs from its long name, so a command can have a --version of its own
// beside -V.
constexpr OptionSpec kCommonOptions[] = {
    {"help", "help", 'h'},
    {"show-version", "version", 'V'},
    {"color", "color", 0, OptionValue::Optional},
};
const Command* const kCommands[] = {&kCheckCommand, &kListCommand, &kPackCommand,
                                    &kHistoryCommand, &kUpdateCommand};

void PrintOverview(std::ostream& out) {
    out << "usage: usbrefirm-tool [-h | -V] [--color[=WHEN]] COMMAND [ARGUMENTS]\n"
           "       usbrefirm-tool help [COMMAND] | COMMAND --help\n\n"
           "Tools for update packages of usbrefirm. Commands:\n";
    for (const Command* command : kCommands) {
        // Pads the name to eight columns: "update" gets two blanks. A name longer than eight
        // characters would wrap the unsigned subtraction round to a huge count, so keep names
        // within eight or widen the column.
        out << "  " << command->name << std::string(8 - command->name.size(), ' ')
            << command->summary << '\n';
    }
    out << "\nOptions of the tool and of every command:\n"
           "  -h, --help          this text, or the command's\n"
           "  -V, --version       the tool's version\n"
           "  --color[=WHEN]      colour: auto (on a terminal, unless NO_COLOR is set),\n"
           "                      always or never; --color alone is always\n"
           "\nSee usbrefirm-tool(1).\n";
}

int PrintVersion(std::ostream& out) {
    out << kProgram << ' ' << usbrefirm::kVersion << '\n';
    return 0;
}

// The first lines of a help text, up to the first empty one.
std::string_view UsageOf(std::string_view help) {
    const std::size_t end = help.find("\n\n");
    // The +1 keeps the line end of the last usage line, so what UsageError writes next starts on a
    // line of its own. A help text without an empty line is returned whole.
    return end == std::string_view::npos ? help : help.substr(0, end + 1);
}

// A null command means that none was recognised, so the hint names the tool's own --help instead
// of a command's.
int UsageError(const ToolOutput& output, const std::string& message, const Command* command) {
    output.Error(message);
    if (command == nullptr) {
        output.Err() << "See " << kProgram << " --help.\n";
    } else {
        output.Err() << UsageOf(command->help) << "See " << kProgram << ' ' << command->name
                     << " --help.\n";
    }
    return kExitUsage;
}

const Command* FindCommand(std::string_view name) {
    for (const Command* command : kCommands) {
        if (command->name == name) return command;
    }
    return nullptr;
}

std::string NoCommand(std::string_view name) {
    // help is handled by RunTool and is not in kCommands, so it is added here to be suggested for
    // a misspelling too.
    std::vector<std::string_view> names{kHelpCommand};
    for (const Command* command : kCommands) names.push_back(command->name);
    std::string error = "no command '" + std::string(name) + "'";
    const std::string suggestion = Suggest(name, names);
    if (!suggestion.empty()) return error + "; did you mean '" + suggestion + "'?";
    return error + "; usbrefirm-tool help lists them";
}

// The command's own options, then the common ones; a common long name the
// command gives a meaning of its own (pack's --version) keeps its short form.
std::vector<OptionSpec> OptionsOf(const Command& command) {
    std::vector<OptionSpec> specs(command.options.begin(), command.options.end());
    for (OptionSpec common : kCommonOptions) {
        for (const OptionSpec& own : command.options) {
            if (own.longName != nullptr && common.longName != nullptr &&
                std::string_view(own.longName) == common.longName) {
                // common is a copy, so kCommonOptions keeps its long name for the other commands.
                common.longName = nullptr;
            }
        }
        // An option left without either name is dropped. The version option survives a clash as
        // -V, but --color has no short form and would give way entirely to a command's own
        // --color.
        if (common.longName != nullptr || common.shortName != 0) specs.push_back(common);
    }
    return specs;
}

// The colour --color asks for, mode as it is without it; false for a value
// it does not know.
bool ReadColour(const ParsedOptions& options, ColourMode& mode) {
    if (!options.Has("color")) return true;
    const std::string value = options.Value("color");
    // An empty value stands for --color given without WHEN.
    if (value.empty() || value == "always") {
        mode = ColourMode::Always;
    } else if (value == "never") {
        mode = ColourMode::Never;
    } else if (value == "auto") {
        mode = ColourMode::Auto;
    } else {
        return false;
    }
    return true;
}

// Reads arguments against specs, and the colour they ask for into colour.
// Returns "" or the usage error.
std::string ReadArguments(std::span<const OptionSpec> specs,
                          const std::vector<std::string>& arguments, bool stopAtOperand,
                          ParsedOptions& options, ColourMode& colour) {
    std::string error = ParseOptions(specs, arguments, stopAtOperand, options);
    // The colour is read even after a parse error, so that the error itself can be shown in the
    // colour asked for. The parse error is the one reported when both are wrong.
    if (!ReadColour(options, colour) && error.empty()) {
        error = "option '--color' takes auto, always or never";
    }
    return error;
}

int RunCommand(const Command& command, const std::vector<std::string>& arguments,
               ColourMode colour) {
    const std::vector<OptionSpec> specs = OptionsOf(command);
    ParsedOptions options;
    const std::string error = ReadArguments(specs, arguments, false, options, colour);
    // Built only after the arguments are read, because they may change the colour, and before the
    // error is reported, because reporting needs it.
    const ToolOutput output = ToolOutput::ForStandardStreams(colour);
    const std::string prefix = std::string(command.name) + ": ";
    if (!error.empty()) return UsageError(output, prefix + error, &command);
    // Help and version come before the operand checks, so they work on a command line that lacks a
    // required operand.
    if (options.Has("help")) {
        output.Out() << command.help;
        return 0;
    }
    if (options.Has("show-version")) return PrintVersion(output.Out());
    const std::vector<std::string>& operands = options.Operands();
    if (operands.size() < command.leastOperands) {
        return UsageError(output, prefix + "an operand is missing", &command);
    }
    // The operand at index mostOperands is the first one too many: with a limit of 1, "a b" is
    // refused naming b.
    if (operands.size() > command.mostOperands) {
        return UsageError(output,
                          prefix + "unexpected operand '" + operands[command.mostOperands] + "'",
                          &command);
    }
    return command.run(options, output);
}

int Help(const std::vector<std::string>& operands, const ToolOutput& output) {
    if (operands.empty()) {
        PrintOverview(output.Out());
        return 0;
    }
    const Command* command = FindCommand(operands.front());
    if (command == nullptr) return UsageError(output, NoCommand(operands.front()), nullptr);
    if (operands.size() > 1) {
        return UsageError(output, "help: unexpected operand '" + operands[1] + "'", nullptr);
    }
    output.Out() << command->help;
    return 0;
}

int RunTool(const std::vector<std::string>& arguments) {
    ParsedOptions options;
    ColourMode colour = ColourMode::Auto;
    // Reading stops at the first operand because the options after the command name are the
    // command's, and kCommonOptions does not know them.
    const std::string error = ReadArguments(kCommonOptions, arguments, true, options, colour);
    const ToolOutput output = ToolOutput::ForStandardStreams(colour);
    if (!error.empty()) return UsageError(output, error, nullptr);
    const std::vector<std::string>& operands = options.Operands();
    if (options.Has("help")) {
        // Passes on the command name alone, so "--help update DIR" shows the help of update, while
        // "help update DIR" is refused for its extra operand.
        return Help(operands.empty() ? operands : std::vector{operands.front()}, output);
    }
    if (options.Has("show-version")) return PrintVersion(output.Out());
    if (operands.empty()) {
        // Without a command the overview is an error message: it goes to standard error with a
        // usage status, whereas help that was asked for goes to standard output with status 0.
        PrintOverview(output.Err());
        return kExitUsage;
    }
    // These still include the command's options, unread; RunCommand parses them.
    const std::vector<std::string> rest(operands.begin() + 1, operands.end());
    if (operands.front() == kHelpCommand) return Help(rest, output);
    const Command* command = FindCommand(operands.front());
    if (command == nullptr) return UsageError(output, NoCommand(operands.front()), nullptr);
    return RunCommand(*command, rest, colour);
}

}  // namespace
}  // namespace packagetool

int main(int argc, char** argv) {
    platform::SecureStandardStreams();
    // Skips the program name only if there is one; with argc 0 the range is empty rather than
    // starting past its end.
    return packagetool::RunTool(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
