// SPDX-License-Identifier: MIT
// usbrefirm-tool update [--parallel N] [--json] [--yes] [--file NAME] [DIR]

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>

#include "config/CConfig.h"
#include "config/Codes.h"
#include "config/FirmwareList.h"
#include "config/VersionCondition.h"
#include "platform/process/HelperProcess.h"
#include "platform/usb/DeviceName.h"
#include "printer/CUSBaccess.h"
#include "tools/packagetool/PackageContext.h"
#include "tools/packagetool/PrinterSurvey.h"
#include "tools/packagetool/StationView.h"
#include "tools/packagetool/ToolCommands.h"
#include "tools/packagetool/UpdateStation.h"

namespace packagetool {
namespace {

// Carries the update command from its options to its exit status. RunUpdate checks the arguments,
// enters the package, loads its configuration and finds the printers, and any of these steps can
// end the run before a station exists. RunStation then asks for consent, starts the station and
// shows its reports as live lines, plain lines or one JSON document. From EnterPackage on, the
// current folder is taken to be the package's. Failures to open the package, find printers or
// start the engine go through EndWithoutStation, so a --json caller still gets a document; usage
// errors and a declined question give none.
constexpr std::size_t kMostAtOnce = 255;

constexpr OptionSpec kOptions[] = {
    {"parallel", "parallel", 'j', OptionValue::Required},
    {"json", "json", 0},
    {"yes", "yes", 'y'},
    {"file", "file", 0, OptionValue::Required},
};

constexpr const char* kHelp =
    "usage: usbrefirm-tool update [--parallel N] [--json] [--yes] [--file NAME] [DIR]\n"
    "\n"
    "Updates every connected printer of the model of the package in DIR (default:\n"
    "the current folder) as the silent run of the updater does, N printers at a\n"
    "time: the printer checks, the version condition, header, data and the restart\n"
    "wait. Each printer is locked, checked and held against signals on its own;\n"
    "one printer's failure leaves the others going.\n"
    "  -j, --parallel N  printers at a time, 1 to 255 (default: all found);\n"
    "                    1 updates them one after another\n"
    "  -y, --yes         update without asking; required when standard input is\n"
    "                    not a terminal\n"
    "  --file NAME       the firmware file to send where a condition offers a\n"
    "                    choice (required for such a package)\n"
    "  --json            one JSON document at the end; usbrefirm-tool(1) describes it\n"
    "  --color[=WHEN]    auto, always or never\n"
    "Exit status: 0 every printer updated or needing nothing, 1 no printer of the\n"
    "model, 2 a printer's version outside every condition, 3 the printer search or\n"
    "the firmware file failed, 4 a printer's communication failed (the gravest\n"
    "present, in the order 4, 2, 3), 10 the question was declined, 64 wrong\n"
    "arguments, 69 the update engine (usbrefirm-station) could not be started.\n";

// Adds the same "update: " prefix that RunCommand puts before its own errors, but leaves out the
// usage lines and only points to the help.
int UsageFailure(const ToolOutput& output, const std::string& message) {
    output.Error("update: " + message);
    output.Err() << "See usbrefirm-tool update --help.\n";
    return kExitUsage;
}

// --parallel as a number of printers; nullopt when it is not 1 to 255.
std::optional<std::size_t> ReadParallel(const std::string& text) {
    // The digit test refuses signs and blanks, which stoul would accept, and the limit of three
    // characters keeps the number small enough that stoul cannot overflow. "0" and "256" pass here
    // and are refused by the range test below; "007" is read as 7.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    const std::size_t value = std::stoul(text);
    if (value < 1 || value > kMostAtOnce) return std::nullopt;
    return value;
}

// "" when the package's file choice and --file agree, else the usage error.
std::string CheckFileChoice(const CConfig& config, const std::optional<std::string>& file) {
    // Stays false when no condition offers a choice, which makes a given --file an error at the
    // end instead of being silently ignored.
    bool offered = false;
    for (std::int32_t i = 0; i < config.GetConditionCount(); ++i) {
        if (!OffersFileChoice(config, i)) continue;
        offered = true;
        const std::string list = config.GetFirmwareList(i);
        if (!file) {
            return "the package offers a choice of firmware files in " +
                   config.GetConditionSection(i) + " (" + list +
                   "); name the one to send with --file NAME";
        }
        // The name must be in the list of every condition that offers a choice, not just one. If
        // one condition offers a and b and another b and c, only b passes: a is refused at the
        // second condition, c at the first.
        bool listed = false;
        for (const std::string& name : SplitFirmwareList(list, config.GetFileCount(i))) {
            listed = listed || name == *file;
        }
        if (!listed) {
            return "--file " + *file + ": " + config.GetConditionSection(i) + " offers only " +
                   list;
        }
    }
    if (file && !offered) return "--file " + *file + ": the package offers no choice of files";
    return {};
}

// The printers of the model, as the search finds them; nullopt when it failed.
std::optional<std::vector<StationTarget>> FindTargets(const CConfig& config) {
    // access is built on these two objects, so they are declared before it and destroyed after it.
    const auto table = platform::MakeSystemDeviceTable();
    const auto device = platform::MakeSystemDeviceFile();
    CUSBaccess access(*table, *device);
    if (access.FindPrinters(config.GetDeviceMatchText(), config.GetDriverName()) != 0) {
        // Differs from an empty list: RunUpdate reports nullopt as a failed search and an empty
        // list as no printer connected, with different exit statuses.
        return std::nullopt;
    }
    std::vector<StationTarget> targets;
    for (const std::string& name : access.DeviceNames()) {
        StationTarget target{name, name, platform::SerialOf(name)};
        // Hands over node to be filled in. The result is not tested, so a printer stays in the
        // list whatever the query returns.
        table->QueryTarget(name, target.node);
        targets.push_back(target);
    }
    return targets;
}

// Asks on the terminal; true for an answer that begins with y.
bool Confirm(const CConfig& config, std::size_t printers, std::size_t atOnce) {
    // The question goes to standard error, so standard output holds only results even when it is
    // piped or --json is given.
    std::cerr << "Update the firmware of " << printers << (printers == 1 ? " printer" : " printers")
              << " of model " << config.GetModel() << ", " << atOnce << " at a time? [y/N] "
              << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    // At end of input answer stays empty, which counts as no.
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// The choices of one command line, passed on unchanged to RunStation and EndWithoutStation. An
// empty parallel means no limit was asked for, and an empty file that --file was not given, which
// CheckFileChoice tells apart from a name.
struct UpdateRequest {
    bool json = false;
    bool yes = false;
    std::optional<std::size_t> parallel;
    std::optional<std::string> file;
};

// Ends a run that updated no printer: the error on standard error, and with
// --json a document that says it.
int EndWithoutStation(const UpdateRequest& request, const std::string& packageDir,
                      const CConfig* config, int status, const StationFailure& failure,
                      const ToolOutput& output) {
    output.Error(failure.message);
    if (request.json) {
        // config is null when the package could not be entered, as no configuration has been
        // loaded by then; the model is then empty. The report list is empty and the elapsed time
        // 0.
        PrintStationJson(packageDir, config != nullptr ? config->GetModel() : std::string(), {},
                         status, 0.0, failure, output.Out());
    }
    return status;
}

int RunStation(const CConfig& config, std::vector<StationTarget> targets,
               const UpdateRequest& request, const ToolOutput& output) {
    const std::size_t count = targets.size();
    // Without --parallel the limit is kMostAtOnce, and it is then lowered to the printers found: 3
    // printers give 3, 300 give 255, and --parallel 2 with 3 printers gives 2. RunUpdate has
    // already ended the run if there are none, so the result is at least 1.
    const std::size_t atOnce = std::min(request.parallel.value_or(kMostAtOnce), count);
    if (!request.yes && !Confirm(config, count, atOnce)) {
        output.Err() << "Nothing was sent.\n";
        return runresult::kCancelled;
    }
    // Taken after the question, so the time spent waiting for an answer is not counted in the
    // elapsed seconds.
    const auto started = StationReport::Clock::now();
    UpdateStation station(std::move(targets), {atOnce, request.file});
    if (!station.Start()) {
        return EndWithoutStation(request, std::filesystem::current_path().string(), &config,
                                 kExitUnavailable, {"cannot-start-engine", station.Failure()},
                                 output);
    }
    int signal = 0;
    std::mutex lines;
    if (output.IsTerminal() && !request.json) {
        // The view refers to output and station and lives only in this block, so it is gone before
        // the summary is written to the same stream.
        LiveView view(output, station);
        signal = station.Run();
    } else if (!request.json) {
        signal = station.Run([&](const StationReport& report) {
            // Keeps lines whole should two reports arrive at once. std::endl flushes, so the
            // reader of a pipe sees a printer's line as it ends and not when a buffer fills.
            std::lock_guard lock(lines);
            output.Out() << PlainLine(report) << std::endl;
        });
    } else {
        // Nothing is shown during the run, since standard output is to hold the one document.
        signal = station.Run();
    }
    // The engine ended by a signal passed on to it (it said so on standard
    // error): end the same way.
    if (signal != 0) platform::HelperProcess::EndBySignal(signal);
    // One snapshot, taken after Run has returned, feeds the exit status, the document and the
    // summary, so the three agree.
    const std::vector<StationReport> reports = station.Snapshot();
    const int status = StationExitStatus(reports);
    const double elapsed =
        std::chrono::duration<double>(StationReport::Clock::now() - started).count();
    // In a pipe the summary goes to standard error, which leaves standard output with one line per
    // printer for a script to read.
    if (request.json) {
        PrintStationJson(std::filesystem::current_path().string(), config.GetModel(), reports,
                         status, elapsed, {}, output.Out());
    } else {
        (output.IsTerminal() ? output.Out() : output.Err()) << SummaryLine(reports, status) << '\n';
    }
    return status;
}

int RunUpdate(const ParsedOptions& options, const ToolOutput& output) {
    // The values follow the field order of UpdateRequest: json, yes, parallel, file.
    UpdateRequest request{options.Has("json"), options.Has("yes"), std::nullopt, std::nullopt};
    if (options.Has("parallel")) {
        request.parallel = ReadParallel(options.Value("parallel"));
        if (!request.parallel)
            return UsageFailure(output, "--parallel takes a number from 1 to 255");
    }
    if (options.Has("file")) request.file = options.Value("file");
    // Checked before the package is touched. Without it, a script lacking --yes would get as far
    // as the question, and its input would be taken as the answer. It holds for --json too, which
    // also asks.
    if (!request.yes && !isatty(STDIN_FILENO)) {
        return UsageFailure(output,
                            "standard input is not a terminal: give --yes to update "
                            "without being asked");
    }
    const std::string failure = EnterPackage(PackageOperand(options));
    if (!failure.empty()) {
        // Uses the absolute path of the operand, because the current folder is not the package's
        // when entering it failed. The later failures use current_path instead.
        return EndWithoutStation(request, AbsolutePath(PackageOperand(options)), nullptr,
                                 runresult::kSearchOrFirmwareFailed,
                                 {"cannot-open-package", failure}, output);
    }
    CConfig config;
    // Load is given no path, so it has to come after EnterPackage.
    config.Load();
    // Needs the loaded conditions but no printer, so a wrong or missing --file is reported before
    // the search starts.
    const std::string choiceProblem = CheckFileChoice(config, request.file);
    if (!choiceProblem.empty()) return UsageFailure(output, choiceProblem);
    const std::optional<std::vector<StationTarget>> targets = FindTargets(config);
    if (!targets) {
        return EndWithoutStation(request, std::filesystem::current_path().string(), &config,
                                 runresult::kSearchOrFirmwareFailed,
                                 {"search-failed",
                                  "the printer search failed; "
                                  "usbrefirm-tool list says more"},
                                 output);
    }
    if (targets->empty()) {
        return EndWithoutStation(request, std::filesystem::current_path().string(), &config,
                                 runresult::kNoPrinter,
                                 {"no-printer", "no printer of model " + config.GetModel() + " (" +
                                                    config.GetDeviceMatchText() + ") is connected"},
                                 output);
    }
    return RunStation(config, *targets, request, output);
}

}  // namespace

// With 0 to 1 operands DIR is optional, and RunCommand refuses a second one before RunUpdate is
// called.
const Command kUpdateCommand{
    "update",  "update every connected printer of the package's model, several at once",
    kHelp,     kOptions,
    0,         1,
    RunUpdate,
};

}  // namespace packagetool
