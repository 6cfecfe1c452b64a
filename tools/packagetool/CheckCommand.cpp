// SPDX-License-Identifier: MIT
// usbrefirm-tool check [--json] [-v] [DIR]

#include <filesystem>

#include "tools/packagetool/CheckReport.h"
#include "tools/packagetool/PackageChecks.h"
#include "tools/packagetool/ToolCommands.h"

namespace packagetool {
namespace {

// Runs the check command: RunCheck enters the package folder, lets CheckPackage fill a
// PackageContext with findings and firmware rows, then prints them as text or JSON. Entering must
// come first, because the context is built without a path and the JSON report takes the package
// folder from the current directory. A folder that cannot be entered ends the run before any
// check, with status 2; otherwise the findings decide the status.
constexpr int kCannotCheck = 2;

constexpr OptionSpec kOptions[] = {
    {"json", "json", 0},
    {"verbose", "verbose", 'v'},
};

constexpr const char* kHelp =
    "usage: usbrefirm-tool check [--json] [-v] [DIR]\n"
    "\n"
    "Reads the update package in DIR (default: the current folder) exactly as\n"
    "usbrefirm will, and reports each problem with its file and line: required keys,\n"
    "values the updater cannot use, conditions that can never be chosen, firmware\n"
    "files (found, header, version, length, SHA-256, a firmware file packed inside\n"
    "another), licence files, and the messages of [ERRSCRIPT] in both languages.\n"
    "Findings are sorted by file and line.\n"
    "  --json         the findings (notes too) and the firmware files as one JSON\n"
    "                 document, for scripts; usbrefirm-tool(1) describes it\n"
    "  -v, --verbose  also the notes: how the updater reads the package\n"
    "  --color[=WHEN] auto, always or never\n"
    "Exit status: 0 no problems (notes only), 1 warnings only, 2 errors (also when\n"
    "the package folder cannot be opened).\n";

// The package folder could not be entered: its one finding.
FindingList CannotOpen(const std::string& directory, const std::string& reason) {
    FindingList findings;
    findings.Add(Severity::Error, Code::CannotOpenPackage, directory, 0, reason);
    return findings;
}

int RunCheck(const ParsedOptions& options, const ToolOutput& output) {
    const std::string directory = PackageOperand(options);
    const bool json = options.Has("json");
    const std::string failure = EnterPackage(directory);
    if (!failure.empty()) {
        // The error message goes out in both modes; with --json a document holding this one
        // finding and no firmware follows, so a script still gets JSON to parse.
        output.Error(failure);
        if (json) {
            // The folder was not entered, so current_path() would not name it; the path is made
            // from the operand instead.
            PrintCheckJson(CannotOpen(directory, failure), {}, AbsolutePath(directory),
                           output.Out());
        }
        return kCannotCheck;
    }
    PackageContext context;
    CheckPackage(context);
    if (json) {
        PrintCheckJson(context.Findings(), context.FirmwareRows(),
                       std::filesystem::current_path().string(), output.Out());
    } else {
        PrintCheckText(context.Findings(), context.FirmwareRows(), options.Has("verbose"), output);
    }
    return context.Findings().ExitStatus();
}

}  // namespace

const Command kCheckCommand{
    "check", "report the problems of an update package", kHelp, kOptions, 0, 1, RunCheck,
};

}  // namespace packagetool
