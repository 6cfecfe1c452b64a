// SPDX-License-Identifier: MIT
#include "tools/packagetool/CheckReport.h"

#include <nlohmann/json.hpp>

#include "tools/packagetool/JsonText.h"
#include "tools/packagetool/TextTable.h"

namespace packagetool {
namespace {

// Prints the result of a check in two forms, from the same findings and firmware rows.
// PrintCheckText writes a line for each finding it shows, then the firmware table and a summary;
// PrintCheckJson builds one document in memory and prints it at the end. Both keep the order of
// the findings list and take their totals from it, so notes left out of the text are still
// counted. An absent data length is a dash in the text and null in the JSON.
Colour ColourOf(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return Colour::Red;
        case Severity::Warning:
            return Colour::Yellow;
        case Severity::Note:
            return Colour::Cyan;
    }
    return Colour::Bold;
}

std::string Place(const Finding& finding) {
    return finding.line == 0 ? finding.file : finding.file + ":" + std::to_string(finding.line);
}

std::string Counted(std::size_t count, const std::string& noun) {
    // 1 gives "1 note", while 0 and 2 give "0 notes" and "2 notes"; it suits only nouns that take
    // a plain s.
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

void PrintFirmwareTable(const std::vector<FirmwareRow>& firmware, const ToolOutput& output) {
    TextTable table({"CONDITION", "VERSIONS", "FIRMWARE", "VERSION", "DATA BYTES", "SHA-256"});
    for (const FirmwareRow& row : firmware) {
        // dataLength is tested for presence and not for its value, so a length of 0 prints as 0
        // and not as a dash.
        table.AddRow({row.condition, row.range, row.file, OrDash(row.version),
                      row.dataLength ? std::to_string(*row.dataLength) : "-", OrDash(row.sha256)});
    }
    // Returning here leaves out the blank line as well as the headings when there are no rows.
    if (table.Empty()) return;
    output.Out() << '\n';
    table.Print(output);
}

Json FindingJson(const Finding& finding) {
    Json object;
    object["code"] = CodeName(finding.code);
    object["severity"] = SeverityName(finding.severity);
    PutText(object, "file", finding.file);
    // A default Json is null, which keeps "no line" apart from a real line number.
    object["line"] = finding.line == 0 ? Json() : Json(finding.line);
    PutText(object, "message", finding.message);
    return object;
}

Json FirmwareJson(const FirmwareRow& row) {
    Json object;
    PutText(object, "condition", row.condition);
    object["versions"] = row.range;
    PutText(object, "file", row.file);
    PutTextOrNull(object, "version", row.version);
    object["dataLength"] = row.dataLength ? Json(*row.dataLength) : Json();
    PutTextOrNull(object, "sha256", row.sha256);
    return object;
}

}  // namespace

void PrintCheckText(const FindingList& findings, const std::vector<FirmwareRow>& firmware,
                    bool verbose, const ToolOutput& output) {
    for (const Finding& finding : findings.All()) {
        if (finding.severity == Severity::Note && !verbose) continue;
        // Printable is applied before PaintOut, so what PaintOut adds for the colour does not pass
        // through it.
        output.Out() << output.PaintOut(Colour::Bold, Printable(Place(finding))) << ": "
                     << output.PaintOut(ColourOf(finding.severity), SeverityName(finding.severity))
                     << ": " << Printable(finding.message) << '\n';
    }
    PrintFirmwareTable(firmware, output);
    const std::size_t errors = findings.Count(Severity::Error);
    const std::size_t warnings = findings.Count(Severity::Warning);
    const std::size_t noteCount = findings.Count(Severity::Note);
    // Three notes give " (3 notes; -v shows them)", or " (3 notes)" when verbose; none gives " (0
    // notes)", with no hint as there is nothing to show.
    const std::string notes = " (" + Counted(noteCount, "note") +
                              (verbose || noteCount == 0 ? "" : "; -v shows them") + ")";
    output.Out() << '\n';
    if (errors == 0 && warnings == 0) {
        output.Out() << output.PaintOut(Colour::Green, "no problems") << notes << '\n';
    } else {
        output.Out() << Counted(errors, "error") << ", " << Counted(warnings, "warning") << notes
                     << '\n';
    }
}

void PrintCheckJson(const FindingList& findings, const std::vector<FirmwareRow>& firmware,
                    const std::string& packageDir, std::ostream& out) {
    Json report;
    report["format"] = kJsonFormat;
    PutText(report, "package", packageDir);
    report["status"] = findings.ExitStatus();
    report["errors"] = findings.Count(Severity::Error);
    report["warnings"] = findings.Count(Severity::Warning);
    report["notes"] = findings.Count(Severity::Note);
    // Set before the loop so that an empty list still appears as [] and readers can always iterate
    // over the key.
    report["findings"] = Json::array();
    for (const Finding& finding : findings.All())
        report["findings"].push_back(FindingJson(finding));
    report["firmware"] = Json::array();
    for (const FirmwareRow& row : firmware) report["firmware"].push_back(FirmwareJson(row));
    PrintJson(report, out);
}

}  // namespace packagetool
