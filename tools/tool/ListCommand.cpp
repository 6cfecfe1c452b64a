// SPDX-License-Identifier: MIT
// usbrefirm-tool list [--all] [DIR]

#include "config/CConfig.h"
#include "platform/StatusCodes.h"
#include "tools/tool/PrinterSurvey.h"
#include "tools/tool/TextTable.h"
#include "tools/tool/ToolCommands.h"

namespace tool {
namespace {

// Prints a table of connected printers, either those of the package's model with the update that
// would be chosen, or every USB printer. RunList parses the arguments, enters the package folder,
// loads the configuration and passes it to one of the two listing functions. Those get their rows
// from the printer survey, print the table to standard output and send problems to the error
// output. Their return value becomes the exit status.
constexpr int kAllAnswered = 0;
constexpr int kSomeUnanswered = 1;
constexpr int kNoList = 2;

int ListModelPrinters(const CConfig& config, const ToolOutput& output) {
    // The model search needs both the match text and the driver name, so an incomplete
    // configuration ends here, before a device is looked up.
    if (config.GetDeviceMatchText().empty() || config.GetDriverName().empty()) {
        output.Error(
            "Refirm.ini names no printer model the updater can search for; "
            "run usbrefirm-tool check to see why, or list every printer with --all");
        return kNoList;
    }
    // The survey receives both objects by reference, so they have to live until it returns.
    const auto table = platform::MakeSystemDeviceTable();
    const auto device = platform::MakeSystemDeviceFile();
    std::vector<ModelPrinter> printers;
    const std::int32_t result = SurveyModelPrinters(config, *table, *device, printers);
    if (result != status::kSuccess) {
        output.Error("the printer search failed: " + DescribePrinterError(result));
        return kNoList;
    }
    TextTable printed({"NODE", "SERIAL", "STATE", "VERSION", "CONDITION", "FIRMWARE"});
    int status = kAllAnswered;
    // A printer that failed keeps its row, and its problem goes to the error output as well. One
    // that is merely not ready has no problem text and leaves the status at 0.
    for (const ModelPrinter& printer : printers) {
        printed.AddRow({printer.node, printer.serial, printer.state,
                        printer.version.empty() ? "-" : printer.version,
                        printer.condition.empty() ? "-" : printer.condition,
                        printer.firmware.empty() ? "-" : printer.firmware});
        if (!printer.problem.empty()) {
            output.Error(printer.node + ": " + printer.problem);
            status = kSomeUnanswered;
        }
    }
    // No connected printer is a valid answer with status 0; a sentence replaces a table that would
    // have only headings.
    if (printers.empty()) {
        output.Out() << "No printer of model " << config.GetModel() << " ("
                     << config.GetDeviceMatchText() << ") is connected.\n";
        return kAllAnswered;
    }
    printed.Print(output);
    return status;
}

// No device file is created here, only the device table, so this path has nothing to send a
// command through. The match text merely marks rows and does not filter them, which lets the list
// work with a configuration that names no model.
int ListAllPrinters(const CConfig& config, const ToolOutput& output) {
    const auto table = platform::MakeSystemDeviceTable();
    std::vector<UsbPrinter> printers;
    const std::int32_t result = ListUsbPrinters(*table, config.GetDeviceMatchText(), printers);
    if (result != status::kSuccess) {
        output.Error("listing the USB printers failed: " + DescribePrinterError(result));
        return kNoList;
    }
    if (printers.empty()) {
        output.Out() << "No USB printer is connected.\n";
        return kAllAnswered;
    }
    TextTable printed({"NODE", "VENDOR", "PRODUCT", "SERIAL", "PACKAGE MODEL"});
    for (const UsbPrinter& printer : printers) {
        // The package's model name appears only beside printers whose name contains the match
        // text.
        printed.AddRow({printer.node, printer.vendorId, printer.productId, printer.serial,
                        printer.ofModel ? config.GetModel() : "-"});
    }
    printed.Print(output);
    return kAllAnswered;
}

}  // namespace

const char* ListHelp() {
    return "usage: usbrefirm-tool list [--all] [DIR]\n"
           "\n"
           "Lists the connected printers of the model of the package in DIR (default: the\n"
           "current folder): device node, serial number, ready or not, firmware version,\n"
           "and the condition and firmware file the updater would choose. Each printer\n"
           "receives only the status and identity commands, never firmware.\n"
           "  --all  every USB printer with its vendor and product id; no printer is\n"
           "         sent anything. DIR is optional then.\n"
           "Exit status: 0 listed, 1 some printer could not be asked (the reason and the\n"
           "fix are on standard error), 2 no list could be made.\n";
}

int RunList(const Arguments& arguments, const ToolOutput& output) {
    bool all = false;
    std::string directory;
    if (!ParseFlagAndPackage(arguments, "--all", all, directory, ListHelp(), output))
        return kExitUsage;
    // The folder must be entered before Load, because the configuration is read from the working
    // directory. Without DIR the parser supplies ".", so --all also loads from the current folder.
    if (!EnterPackage(directory, output)) return kNoList;
    CConfig config;
    config.Load();
    return all ? ListAllPrinters(config, output) : ListModelPrinters(config, output);
}

}  // namespace tool
