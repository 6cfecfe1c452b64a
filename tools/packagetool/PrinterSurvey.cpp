// SPDX-License-Identifier: MIT
#include "tools/packagetool/PrinterSurvey.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "config/CConfig.h"
#include "config/FirmwareList.h"
#include "config/MessageFormat.h"
#include "config/VersionCondition.h"
#include "platform/FilePaths.h"
#include "platform/StatusCodes.h"
#include "platform/Text.h"
#include "platform/usb/DeviceName.h"
#include "platform/usb/DeviceRoutes.h"
#include "printer/AccessAdvice.h"
#include "printer/CUSBaccess.h"

namespace packagetool {
namespace {

// Collects the connected printers in two ways. SurveyModelPrinters searches for the package's
// model and has AskPrinter send each printer the status and then the identity command; once both
// succeed, DescribeChoice turns the version into a condition and its firmware files.
// ListUsbPrinters sends no printer command and fills its rows from the device table's names and
// nodes. A printer that fails to answer keeps its error in its own entry and the survey goes on;
// only a failed search or listing is returned as a status code.
std::string RouteOf(const std::string& node) {
    return platform::IsUsbfsNode(node) ? "libusb" : "usblp";
}

// A firmware file at path (as the updater makes it) as the updater finds it
// on disk; name is how the package writes it.
FirmwareChoice FirmwareAsFound(const CConfig& config, const std::string& name,
                               const std::string& path) {
    const std::string found = platform::FindPackageFile(path);
    std::error_code error;
    // An error from exists counts as not found instead of throwing. The name is then returned as
    // the package writes it, so the user can recognise it.
    if (path.empty() || !std::filesystem::exists(found, error)) return {name, false};
    const std::string& base = config.GetBaseDir();
    return {found.starts_with(base) ? found.substr(base.size()) : found, true};
}

// The condition and firmware the updater would choose for version.
void DescribeChoice(const CConfig& config, std::uint16_t version, ModelPrinter& printer) {
    const std::optional<std::int32_t> condition = ChooseCondition(config, version);
    // When no condition holds the version, condition, firmware and choice stay at their empty
    // defaults while the printer still counts as ready.
    if (!condition) return;
    printer.condition = config.GetConditionSection(*condition);
    printer.choice = OffersFileChoice(config, *condition);
    const std::string list = config.GetFirmwareList(*condition);
    // Without a file choice the whole text is taken as one file name and is not split. An empty
    // text adds no entry, which differs from an entry whose file was not found.
    if (!printer.choice) {
        if (!list.empty()) {
            printer.firmware.push_back(
                FirmwareAsFound(config, list, config.GetFirmwarePath(*condition)));
        }
        return;
    }
    for (const std::string& name : SplitFirmwareList(list, config.GetFileCount(*condition))) {
        printer.firmware.push_back(FirmwareAsFound(config, name, config.MakeFirmwarePath(name)));
    }
}

// The updater's first steps on a printer, in its order (status, not-ready
// flag, identity), keeping each command's status code to explain a failure.
void AskPrinter(const CConfig& config, CUSBaccess& access, ModelPrinter& printer) {
    std::int32_t result = access.ReadStatus();
    if (result != status::kSuccess) {
        const std::string reason = DescribePrinterError(result, &printer.fix);
        // A fix is given only for a node that could not be opened, and those reasons already say
        // so. EBUSY therefore shows as "cannot open: in use", while a read fault becomes "status
        // failed: no complete reply within 7 seconds".
        printer.state = printer.fix.empty() ? "status failed: " + reason : reason;
        printer.problem = printer.state;
        return;
    }
    // Not being ready is a state and no failure: problem stays empty, and the identity command is
    // not sent.
    if (access.IsNotReady()) {
        printer.state = "not ready";
        return;
    }
    result = access.ReadIdentity();
    if (result != status::kSuccess) {
        printer.state = "identity failed: " + DescribePrinterError(result, &printer.fix);
        printer.problem = printer.state;
        return;
    }
    printer.state = "ready";
    // Set only after the identity was read, since ready promises that version holds a value.
    printer.ready = true;
    printer.version = FormatVersionNumber(access.GetPrinterVersion());
    DescribeChoice(config, access.GetPrinterVersion(), printer);
}

}  // namespace

// Expects a failure code; errno values and the updater's own status codes share the one switch.
// fix may be null. Otherwise it is overwritten on every call, with "" where there is no advice, so
// text from an earlier call cannot linger.
std::string DescribePrinterError(std::int32_t code, std::string* fix) {
    std::string advice;
    std::string reason;
    switch (code) {
        case EACCES:
        case EPERM:
            reason = "cannot open: no permission";
            advice = access_advice::Fix();
            // The advice stands as a sentence of its own here, so its first letter is raised; this
            // needs Fix to return at least one character. The cast keeps toupper defined for a
            // negative char.
            advice[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(advice[0])));
            break;
        case EBUSY:
            reason = "cannot open: in use";
            advice = "Stop the program that holds it (a print queue, for one) and list again";
            break;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            reason = "cannot open: the printer has gone";
            advice = "Reconnect it or switch it on, then list again";
            break;
        case status::kReadFault:
            reason = "no complete reply within 7 seconds";
            break;
        case status::kWriteFault:
            reason = "the printer did not take the whole command";
            break;
        default:
            reason = std::strerror(code);
    }
    if (fix != nullptr) *fix = advice;
    return reason;
}

std::int32_t SurveyModelPrinters(const CConfig& config, platform::IDeviceTable& table,
                                 platform::IDeviceFile& device,
                                 std::vector<ModelPrinter>& printers) {
    CUSBaccess access(table, device);
    const std::int32_t result =
        access.FindPrinters(config.GetDeviceMatchText(), config.GetDriverName());
    if (result != status::kSuccess) return result;
    for (std::int32_t i = 0; i < access.GetPrinterCount(); ++i) {
        ModelPrinter printer;
        // The name is taken by index, but the serial number and the commands go to the printer
        // access currently stands on. The index and NextPrinter must therefore advance together,
        // once per turn, or an entry would mix two printers.
        table.QueryTarget(access.DeviceNames()[static_cast<std::size_t>(i)], printer.node);
        printer.route = RouteOf(printer.node);
        printer.serial = access.GetSerialNumber();
        AskPrinter(config, access, printer);
        // Added whatever AskPrinter found, so a printer that could not be asked still appears with
        // its reason.
        printers.push_back(printer);
        access.NextPrinter();
    }
    return status::kSuccess;
}

std::int32_t ListUsbPrinters(platform::IDeviceTable& table, const std::string& matchText,
                             std::vector<UsbPrinter>& printers) {
    std::vector<std::string> names;
    const std::int32_t result = table.ListNames(names);
    // A failed listing leaves printers as the caller passed it.
    if (result != status::kSuccess) return result;
    for (const std::string& name : names) {
        const platform::DeviceName parsed = platform::DeviceName::Parse(name);
        UsbPrinter printer;
        table.QueryTarget(name, printer.node);
        printer.route = RouteOf(printer.node);
        printer.vendorId = parsed.vendor;
        printer.productId = parsed.product;
        printer.serial = parsed.serial;
        // The updater's own test: the match text inside the upper-cased name.
        printer.ofModel =
            !matchText.empty() && platform::ToUpperAscii(name).find(matchText) != std::string::npos;
        printers.push_back(printer);
    }
    return status::kSuccess;
}

}  // namespace packagetool
