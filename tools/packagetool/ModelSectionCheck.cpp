// SPDX-License-Identifier: MIT
// The model section: the USB ids the printer search matches, the driver name
// it requires, and VERSIONCHECK.

#include "tools/packagetool/PackageChecks.h"

namespace packagetool {
namespace {

// Reports what in the section named by MODEL would make the printer search fail or match nothing.
// CheckModelSection stops early when there is no model name or no such section, as the checks of
// single keys would have nothing to read. Otherwise it checks the two ids, the driver name and
// VERSIONCHECK one after another, and a finding on one does not hold back the rest.
constexpr const char* kConfig = "CONFIG";
constexpr std::size_t kIdPrefixLength = 2;
constexpr const char* kSearchFails =
    "the device match text is empty, so the printer search fails (message 1, run result 3)";

void CheckUsbId(PackageContext& context, const std::string& model, const char* key,
                const char* example, Code unusable) {
    const std::string value = context.Trimmed(model, key);
    const std::size_t line = context.LineOf(model, key);
    const std::string name = KeyName(model, key);
    const HexField field = ClassifyHexField(value);
    if (field == HexField::Empty) {
        // An absent key and a key without a value both arrive here as an empty string; HasKey
        // tells them apart and picks the code and the wording.
        const bool present = context.HasKey(model, key);
        context.Report(Severity::Error, present ? Code::EmptyValue : Code::MissingKey, line,
                       name + (present ? " is empty: " : " is missing: ") + kSearchFails);
    } else if (field == HexField::NotSixCharacters) {
        context.Report(Severity::Error, unusable, line,
                       name + " \"" + value +
                           "\" is not six characters (0x and four "
                           "hexadecimal digits, e.g. " +
                           example + "): " + kSearchFails);
    } else if (field == HexField::NotHexadecimal) {
        // The wrong length was dealt with above, so the value has six characters and substr is in
        // range: "0x12G4" is quoted with "12G4". The outcome differs too: the search runs but
        // finds no printer, where a wrong length makes it fail.
        context.Report(Severity::Error, unusable, line,
                       name + " \"" + value + "\": \"" + value.substr(kIdPrefixLength) +
                           "\" is not four hexadecimal digits, so no printer ever matches "
                           "(message 2, run result 1)");
    }
}

}  // namespace

void CheckModelSection(PackageContext& context) {
    const std::string model = context.Trimmed(kConfig, "MODEL");
    if (model.empty()) return;
    if (!context.HasSection(model)) {
        context.Report(Severity::Error, Code::MissingSection, context.LineOf(kConfig, "MODEL"),
                       "[" + model + "], the section MODEL names, is missing: " + kSearchFails);
        return;
    }
    CheckUsbId(context, model, "VID", "0x1A2B", Code::UnusableVid);
    CheckUsbId(context, model, "PID", "0x3C4D", Code::UnusablePid);
    // Only emptiness is checked, as a driver name has no fixed form here.
    if (context.Trimmed(model, "DRIVER_NAME").empty()) {
        const bool present = context.HasKey(model, "DRIVER_NAME");
        context.Report(Severity::Error, present ? Code::EmptyValue : Code::MissingKey,
                       context.LineOf(model, "DRIVER_NAME"),
                       KeyName(model, "DRIVER_NAME") + (present ? " is empty" : " is missing") +
                           ": the printer search needs it and fails (message 1, run result 3)");
    }
    context.CheckInteger(model, "VERSIONCHECK", "");
}

}  // namespace packagetool
