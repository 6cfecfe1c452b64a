// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include <cstdio>
#include <string_view>

#include "config/Codes.h"
#include "usbrefirm/Version.h"

namespace {

enum class Request { Update, Help, Version, Usage };

constexpr char kUsageText[] =
    "usage: usbrefirm [-h | -V]\n"
    "Run it in an update package's folder: Refirm.ini there decides what it does.\n";

constexpr char kHelpText[] =
    "\n"
    "Updates the firmware of the USB printers of the package's model. GUILEVEL=-1\n"
    "runs without a window (the exit status is the run result), other values in\n"
    "a window. Arguments that are not options are ignored.\n"
    "\n"
    "  -h, --help      this text\n"
    "  -V, --version   the program's version\n"
    "\n"
    "Every update is recorded in the system journal: journalctl -t usbrefirm,\n"
    "or usbrefirm-tool history. See usbrefirm(1).\n";

// Whole spellings are compared, so a combined "-hV" and a lone "-" are both refused, while an
// empty argument counts as no option.
Request RequestOf(std::string_view argument) {
    if (argument == "-h" || argument == "--help") return Request::Help;
    if (argument == "-V" || argument == "--version") return Request::Version;
    if (argument.starts_with('-')) return Request::Usage;
    return Request::Update;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv) {
    // A refused option anywhere wins: nothing runs on a command line that is
    // not understood. Otherwise the first of help and version is answered.
    Request answer = Request::Update;
    // Starts at 1 to skip the program's name. The loop goes on after help or version is found,
    // since a later option may still be refused: "-h -x" prints the usage error and no help.
    for (int i = 1; i < argc; ++i) {
        const Request request = RequestOf(argv[i]);
        if (request == Request::Usage) {
            std::fprintf(stderr, "usbrefirm: unknown option '%s'\n%s", argv[i], kUsageText);
            return exitstatus::kUsage;
        }
        // Update means nothing was asked for yet, so the first request stays: "-V -h" prints the
        // version.
        if (answer == Request::Update) answer = request;
    }
    switch (answer) {
        case Request::Help:
            std::fputs(kUsageText, stdout);
            std::fputs(kHelpText, stdout);
            return 0;
        case Request::Version:
            std::printf("usbrefirm %s\n", usbrefirm::kVersion);
            return 0;
        case Request::Update:
        // Usage has already returned from the loop; naming it here keeps the switch complete
        // without a default.
        case Request::Usage:
            break;
    }
    // An empty optional, not 0: main would take 0 as a finished answer and exit without updating.
    return std::nullopt;
}
