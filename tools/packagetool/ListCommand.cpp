// SPDX-License-Identifier: MIT
// usbrefirm-tool list [--all] [--json] [DIR]

#include <filesystem>
#include <nlohmann/json.hpp>

#include "config/CConfig.h"
#include "platform/StatusCodes.h"
#include "tools/packagetool/JsonText.h"
#include "tools/packagetool/PackageContext.h"
#include "tools/packagetool/PrinterSurvey.h"
#include "tools/packagetool/TextTable.h"
#include "tools/packagetool/ToolCommands.h"

namespace packagetool {
namespace {

// Carries out the list command: it enters the package folder, loads the configuration, surveys
// either the printers of the package's model or every USB printer, and prints a table or one JSON
// document. RunList drives this. SurveyModel or SurveyAll fills a ListResult, ReportProblems
// derives the exit status from it, and the table and JSON functions only read it. A null failure
// code marks a list that was made; without one the text form prints no table, while --json still
// prints a document that carries the error.
constexpr int kAllAnswered = 0;
constexpr int kSomeUnanswered = 1;
constexpr int kNoList = 2;

constexpr OptionSpec kOptions[] = {
    {"all", "all", 'a'},
    {"json", "json", 0},
};

constexpr const char* kHelp =
    "usage: usbrefirm-tool list [--all] [--json] [DIR]\n"
    "\n"
    "Lists the connected printers of the model of the package in DIR (default: the\n"
    "current folder): device node, serial number, ready or not, firmware version,\n"
    "and the condition and firmware file the updater would choose. Each printer\n"
    "receives only the status and identity commands, never firmware.\n"
    "  -a, --all      every USB printer with its vendor and product id; no printer\n"
    "                 is sent anything. DIR is optional then.\n"
    "  --json         the same as one JSON document, for scripts; usbrefirm-tool(1)\n"
    "                 describes it\n"
    "  --color[=WHEN] auto, always or never\n"
    "Exit status: 0 listed, 1 some printer could not be asked (the reason and the\n"
    "fix are on standard error), 2 no list could be made.\n";

// Why no list could be made: a stable code and the message.
struct ListFailure {
    // Doubles as the success flag, so a ListResult nobody has touched counts as a list that was
    // made. A failure must set it along with the message, or RunList would go on to print an empty
    // table.
    const char* code = nullptr;  // nullptr: the list was made
    std::string message;
};

// What the list says, for the text table and for JSON alike.
struct ListResult {
    ListFailure failure;
    // A survey fills one of these two vectors and leaves the other empty. ReportProblems and
    // PrintListJson rely on that and need no flag to tell which survey ran.
    std::vector<ModelPrinter> modelPrinters;
    std::vector<UsbPrinter> usbPrinters;
};

ListResult SurveyModel(const CConfig& config) {
    ListResult result;
    // Caught before the search begins, so the user gets the no-model code and the hint about --all
    // instead of a bare search status.
    if (config.GetDeviceMatchText().empty() || config.GetDriverName().empty()) {
        result.failure = {"no-model",
                          "Refirm.ini names no printer model the updater can search for; "
                          "run usbrefirm-tool check to see why, or list every printer with --all"};
        return result;
    }
    const auto table = platform::MakeSystemDeviceTable();
    const auto device = platform::MakeSystemDeviceFile();
    const std::int32_t status = SurveyModelPrinters(config, *table, *device, result.modelPrinters);
    if (status != status::kSuccess) {
        result.failure = {"search-failed",
                          "the printer search failed: " + DescribePrinterError(status)};
    }
    return result;
}

ListResult SurveyAll(const CConfig& config) {
    ListResult result;
    const auto table = platform::MakeSystemDeviceTable();
    // The device table is enough here. No device file is made, unlike in SurveyModel, which fits
    // the promise in the help text that --all sends nothing to a printer. The match text is passed
    // on without a test for emptiness, since --all has to work without a package.
    const std::int32_t status =
        ListUsbPrinters(*table, config.GetDeviceMatchText(), result.usbPrinters);
    if (status != status::kSuccess) {
        result.failure = {"search-failed",
                          "listing the USB printers failed: " + DescribePrinterError(status)};
    }
    return result;
}

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

// The FIRMWARE cell: the file, the files offered, or why there is none.
std::string FirmwareCell(const ModelPrinter& printer) {
    // The order of the tests matters: a printer that is not ready would otherwise be shown as
    // having a version outside every condition, and one without a condition as having an empty
    // RFM.
    if (!printer.ready) return "-";
    if (printer.condition.empty()) return "(version outside every condition)";
    if (printer.firmware.empty()) return "(RFM is empty)";
    std::string names;
    for (const FirmwareChoice& file : printer.firmware) {
        names += (names.empty() ? "" : ", ") + file.file;
        // For files A.bin and B.bin with B.bin absent, the cell reads "A.bin, B.bin (not in the
        // package)". With a choice it reads "choice of A.bin, B.bin" and marks no absent file; the
        // JSON form gives "found" for each file in both cases.
        if (!printer.choice && !file.found) names += " (not in the package)";
    }
    return printer.choice ? "choice of " + names : names;
}

std::string ConditionCell(const ModelPrinter& printer) {
    if (!printer.ready) return "-";
    // "none" means that the version is known and no condition holds it; the "-" above means that
    // the question could not be settled.
    return printer.condition.empty() ? "none" : printer.condition;
}

void PrintModelTable(const CConfig& config, const std::vector<ModelPrinter>& printers,
                     const ToolOutput& output) {
    if (printers.empty()) {
        output.Out() << "No printer of model " << Printable(config.GetModel()) << " ("
                     << config.GetDeviceMatchText() << ") is connected.\n";
        return;
    }
    TextTable table({"NODE", "SERIAL", "STATE", "VERSION", "CONDITION", "FIRMWARE"});
    for (const ModelPrinter& printer : printers) {
        table.AddRow({printer.node, printer.serial, printer.state, OrDash(printer.version),
                      ConditionCell(printer), FirmwareCell(printer)});
    }
    table.Print(output);
}

void PrintAllTable(const CConfig& config, const std::vector<UsbPrinter>& printers,
                   const ToolOutput& output) {
    if (printers.empty()) {
        output.Out() << "No USB printer is connected.\n";
        return;
    }
    TextTable table({"NODE", "VENDOR", "PRODUCT", "SERIAL", "PACKAGE MODEL"});
    for (const UsbPrinter& printer : printers) {
        table.AddRow({printer.node, printer.vendorId, printer.productId, printer.serial,
                      printer.ofModel ? config.GetModel() : "-"});
    }
    table.Print(output);
}

Json ModelPrinterJson(const ModelPrinter& printer) {
    Json object;
    // The texts go through PutText because nlohmann's dump() throws, by default, on a string that
    // is not valid UTF-8, and a serial number or file name may be one. The order of the
    // assignments is the order of the members in the output.
    PutText(object, "node", printer.node);
    object["route"] = printer.route;
    PutText(object, "serial", printer.serial);
    object["ready"] = printer.ready;
    PutText(object, "state", printer.state);
    PutTextOrNull(object, "version", printer.version);
    PutTextOrNull(object, "condition", printer.condition);
    object["choice"] = printer.choice;
    // Set before the loop so that a printer without firmware files gets an empty array; otherwise
    // the member would be absent.
    object["firmware"] = Json::array();
    for (const FirmwareChoice& file : printer.firmware) {
        Json entry;
        PutText(entry, "file", file.file);
        entry["found"] = file.found;
        object["firmware"].push_back(entry);
    }
    PutTextOrNull(object, "problem", printer.problem);
    PutTextOrNull(object, "fix", printer.fix);
    return object;
}

Json UsbPrinterJson(const UsbPrinter& printer) {
    Json object;
    PutText(object, "node", printer.node);
    object["route"] = printer.route;
    PutText(object, "vendorId", printer.vendorId);
    PutText(object, "productId", printer.productId);
    PutText(object, "serial", printer.serial);
    object["ofModel"] = printer.ofModel;
    return object;
}

void PrintListJson(const std::string& packageDir, const CConfig* config, bool all,
                   const ListResult& result, int status, std::ostream& out) {
    Json document;
    document["format"] = kJsonFormat;
    PutText(document, "package", packageDir);
    // config is null when the package could not be entered. "model" is then null, as it is for an
    // empty model name, so the member is there in each case.
    if (config != nullptr) {
        PutTextOrNull(document, "model", config->GetModel());
    } else {
        document["model"] = nullptr;
    }
    document["all"] = all;
    document["status"] = status;
    document["printers"] = Json::array();
    // Both loops run, but one of them has nothing to do. "all" tells a script which of the two
    // object shapes to expect.
    for (const ModelPrinter& printer : result.modelPrinters) {
        document["printers"].push_back(ModelPrinterJson(printer));
    }
    for (const UsbPrinter& printer : result.usbPrinters) {
        document["printers"].push_back(UsbPrinterJson(printer));
    }
    if (result.failure.code == nullptr) {
        // Written as null on success, so that a script can test "error" without first asking
        // whether it exists.
        document["error"] = nullptr;
    } else {
        Json error;
        error["code"] = result.failure.code;
        PutText(error, "message", result.failure.message);
        document["error"] = error;
    }
    PrintJson(document, out);
}

// Each printer that could not be asked, with the fix, on standard error.
int ReportProblems(const std::vector<ModelPrinter>& printers, const ToolOutput& output) {
    int status = kAllAnswered;
    for (const ModelPrinter& printer : printers) {
        // The status follows the problem text, not the ready flag: a printer that is not ready but
        // has no problem leaves it at 0. With three printers of which one has a problem, one line
        // is printed and the status is 1. After --all the vector is empty and the result is 0.
        if (printer.problem.empty()) continue;
        output.Error(printer.node + ": " + printer.problem +
                     (printer.fix.empty() ? "" : ". " + printer.fix));
        status = kSomeUnanswered;
    }
    return status;
}

int RunList(const ParsedOptions& options, const ToolOutput& output) {
    const bool all = options.Has("all");
    const bool json = options.Has("json");
    const std::string directory = PackageOperand(options);
    const std::string failure = EnterPackage(directory);
    if (!failure.empty()) {
        output.Error(failure);
        if (json) {
            ListResult result;
            result.failure = {"cannot-open-package", failure};
            // No configuration exists yet, hence the null pointer, and the folder was not entered,
            // so its path is worked out from the operand.
            PrintListJson(AbsolutePath(directory), nullptr, all, result, kNoList, output.Out());
        }
        return kNoList;
    }
    CConfig config;
    config.Load();
    // A configuration that names no model needs no test here: SurveyModel turns it into a failure,
    // and SurveyAll can do without one.
    const ListResult result = all ? SurveyAll(config) : SurveyModel(config);
    int status = kAllAnswered;
    if (result.failure.code != nullptr) {
        // Reported with --json as well: the JSON document goes to output.Out(), apart from the
        // error messages.
        output.Error(result.failure.message);
        status = kNoList;
    } else {
        status = ReportProblems(result.modelPrinters, output);
    }
    if (json) {
        // EnterPackage has succeeded by now, so the current folder is taken as the package's path.
        PrintListJson(std::filesystem::current_path().string(), &config, all, result, status,
                      output.Out());
    } else if (result.failure.code == nullptr) {
        if (all) {
            PrintAllTable(config, result.usbPrinters, output);
        } else {
            PrintModelTable(config, result.modelPrinters, output);
        }
    }
    return status;
}

}  // namespace

const Command kListCommand{
    "list",  "show the connected printers and what the updater would do", kHelp, kOptions, 0, 1,
    RunList,
};

}  // namespace packagetool
