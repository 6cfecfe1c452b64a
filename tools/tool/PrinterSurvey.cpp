// SPDX-License-Identifier: MIT
#include "tools/tool/PrinterSurvey.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "config/CConfig.h"
#include "config/FirmwareList.h"
#include "platform/FilePaths.h"
#include "platform/StatusCodes.h"
#include "platform/Text.h"
#include "printer/AccessAdvice.h"
#include "printer/CUSBaccess.h"
#include "run/UpdateSteps.h"
#include "tools/tool/VersionText.h"

namespace tool {
namespace {

// Finds connected printers and describes them for the list command. SurveyModelPrinters searches
// by model, asks the printers found for status and identity through one CUSBaccess, and works out
// from the version which condition and firmware apply. ListUsbPrinters only takes apart the names
// in the device table and sends nothing. Failures of a single printer are stored as text in its
// entry, while a failed search is returned as a status code.
constexpr char kFieldSeparator = '#';
constexpr std::string_view kVendorPrefix = "VID_";
constexpr std::string_view kProductPrefix = "&PID_";
constexpr std::size_t kIdDigits = 4;

// The fields of "USB#VID_vvvv&PID_pppp#serial#lpN".
std::vector<std::string> SplitName(const std::string& name) {
    // There is at least one field, and two separators in a row give an empty one, so the position
    // of a field keeps its meaning.
    std::vector<std::string> fields;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = name.find(kFieldSeparator, begin);
        // For the last field end is npos; the count is then larger than the rest of the name, and
        // substr stops at its end.
        fields.push_back(name.substr(begin, end - begin));
        if (end == std::string::npos) return fields;
        begin = end + 1;
    }
}

std::string IdAfter(const std::string& field, std::string_view prefix) {
    // With the prefix "VID_", the field "VID_1234&PID_ABCD" gives "1234". The search respects
    // letter case, and an absent prefix gives an empty string.
    const std::size_t at = field.find(prefix);
    return at == std::string::npos ? std::string() : field.substr(at + prefix.size(), kIdDigits);
}

// The condition's one firmware file as the updater finds it on disk.
std::string FirmwareAsFound(const CConfig& config, std::int32_t condition) {
    const std::string path = config.GetFirmwarePath(condition);
    // The remarks in parentheses go straight into the FIRMWARE column, so a package fault shows
    // beside the printer it affects.
    if (path.empty()) return "(RFM is empty)";
    const std::string found = platform::FindPackageFile(path);
    std::error_code error;
    if (!std::filesystem::exists(found, error)) {
        return config.GetFirmwareList(condition) + " (not in the package)";
    }
    // Inside the package only the part after the base folder is shown; a path elsewhere stays
    // whole.
    const std::string& base = config.GetBaseDir();
    return found.starts_with(base) ? found.substr(base.size()) : found;
}

// The condition and firmware the updater would choose for version.
void DescribeChoice(const CConfig& config, std::uint16_t version, ModelPrinter& printer) {
    // No matching condition is an ordinary outcome, worded in the table and not recorded as a
    // problem.
    const std::optional<std::int32_t> condition = ChooseCondition(config, version);
    if (!condition) {
        printer.condition = "none";
        printer.firmware = "(version outside every condition)";
        return;
    }
    printer.condition = config.GetConditionSection(*condition);
    // A condition that offers a choice has no single path to look up, so its names are listed
    // without checking the disk.
    if (!OffersFileChoice(config, *condition)) {
        printer.firmware = FirmwareAsFound(config, *condition);
        return;
    }
    std::string names;
    for (const std::string& name :
         SplitFirmwareList(config.GetFirmwareList(*condition), config.GetFileCount(*condition))) {
        names += (names.empty() ? "" : ", ") + name;
    }
    printer.firmware = "choice of " + names;
}

// The updater's first steps on a printer, in its order (status, not-ready
// flag, identity), keeping each command's status code to explain a failure.
void AskPrinter(const CConfig& config, CUSBaccess& access, ModelPrinter& printer) {
    // An empty fix later tells a failed command from a node that could not be opened, since advice
    // exists only for the latter.
    std::string fix;
    std::int32_t result = access.ReadStatus();
    if (result != status::kSuccess) {
        const std::string reason = DescribePrinterError(result, &fix);
        // The reasons that come with advice already say "cannot open" and stand alone; the others
        // need to name the step that failed.
        printer.state = fix.empty() ? "status failed: " + reason : reason;
        printer.problem = printer.state + (fix.empty() ? "" : ". " + fix);
        return;
    }
    // The flag is read after ReadStatus has succeeded. The early return leaves version and
    // condition empty and sends no identity command; problem stays empty, so the list does not
    // count this printer as unanswered.
    if (access.IsNotReady()) {
        printer.state = "not ready";
        return;
    }
    result = access.ReadIdentity();
    if (result != status::kSuccess) {
        printer.state = "identity failed: " + DescribePrinterError(result, &fix);
        printer.problem = printer.state;
        return;
    }
    printer.state = "ready";
    printer.version = VersionText(access.GetPrinterVersion());
    DescribeChoice(config, access.GetPrinterVersion(), printer);
}

}  // namespace

std::string DescribePrinterError(std::int32_t code, std::string* fix) {
    std::string advice;
    std::string reason;
    // System error numbers and the program's own status codes share this switch, so their values
    // must differ; two equal labels would not compile.
    switch (code) {
        case EACCES:
        case EPERM:
            reason = "cannot open: no permission";
            advice = access_advice::Fix();
            // The advice follows a full stop in the problem text, hence the capital. Indexing the
            // first character relies on the text not being empty.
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
    // The caller's string is overwritten even when there is no advice, so nothing from an earlier
    // call remains in it.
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
    // The index and the current printer inside access must advance together. AskPrinter therefore
    // reports a failure in the entry and returns, and NextPrinter runs for a failed printer too;
    // skipping it would pair the next node with the wrong serial number.
    for (std::int32_t i = 0; i < access.GetPrinterCount(); ++i) {
        ModelPrinter printer;
        table.QueryTarget(access.DeviceNames()[static_cast<std::size_t>(i)], printer.node);
        printer.serial = access.GetSerialNumber();
        AskPrinter(config, access, printer);
        printers.push_back(printer);
        access.NextPrinter();
    }
    return status::kSuccess;
}

// Entries are appended for names of any model. An empty matchText needs its own test because find
// would locate an empty string in every name and mark all printers as the model's.
std::int32_t ListUsbPrinters(platform::IDeviceTable& table, const std::string& matchText,
                             std::vector<UsbPrinter>& printers) {
    std::vector<std::string> names;
    const std::int32_t result = table.ListNames(names);
    if (result != status::kSuccess) return result;
    for (const std::string& name : names) {
        const std::vector<std::string> fields = SplitName(name);
        UsbPrinter printer;
        table.QueryTarget(name, printer.node);
        // The fields are the bus, the ids, the serial number and the port. A shorter name is still
        // listed, with the values it lacks left empty.
        if (fields.size() > 1) {
            printer.vendorId = IdAfter(fields[1], kVendorPrefix);
            printer.productId = IdAfter(fields[1], kProductPrefix);
        }
        if (fields.size() > 2) printer.serial = fields[2];
        // The updater's own test: the match text inside the upper-cased name.
        printer.ofModel =
            !matchText.empty() && platform::ToUpperAscii(name).find(matchText) != std::string::npos;
        printers.push_back(printer);
    }
    return status::kSuccess;
}

}  // namespace tool
