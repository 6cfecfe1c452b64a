// SPDX-License-Identifier: MIT
// usbrefirm-tool check [--json] [DIR]

#include <filesystem>

#include "tools/tool/CheckReport.h"
#include "tools/tool/PackageChecks.h"
#include "tools/tool/ToolCommands.h"

namespace tool {
namespace {

// Carries out the check command: it reads the arguments, enters the package folder, lets
// CheckPackage fill a PackageContext and prints that as text or JSON. A folder that cannot be
// entered gives the same exit status as errors in the package.
constexpr int kCannotCheck = 2;

}  // namespace

const char* CheckHelp() {
    return "usage: usbrefirm-tool check [--json] [DIR]\n"
           "\n"
           "Reads the update package in DIR (default: the current folder) exactly as\n"
           "usbrefirm will, and reports each problem with its file and line: required keys,\n"
           "values the updater cannot use, conditions that can never be chosen, firmware\n"
           "files (found, header, version, length), licence files, and the messages of\n"
           "[ERRSCRIPT] in both languages.\n"
           "  --json  the same findings as one JSON object, for scripts\n"
           "Exit status: 0 no problems (notes only), 1 warnings only, 2 errors.\n";
}

int RunCheck(const Arguments& arguments, const ToolOutput& output) {
    bool json = false;
    std::string directory;
    if (!ParseFlagAndPackage(arguments, "--json", json, directory, CheckHelp(), output))
        return kExitUsage;
    if (!EnterPackage(directory, output)) return kCannotCheck;
    PackageContext context;
    CheckPackage(context);
    if (json) {
        // The current folder is named as the package, so this relies on EnterPackage having run
        // first.
        PrintCheckJson(context, std::filesystem::current_path().string(), output.Out());
    } else {
        PrintCheckText(context, output);
    }
    // The findings alone decide the status; the output format has no influence on it.
    return context.Findings().ExitStatus();
}

}  // namespace tool
