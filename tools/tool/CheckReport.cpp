// SPDX-License-Identifier: MIT
#include "tools/tool/CheckReport.h"

#include "tools/tool/JsonText.h"
#include "tools/tool/TextTable.h"

namespace tool {
namespace {

// Prints what a PackageContext has gathered, either as coloured text for people or as one JSON
// object for scripts. Both forms take findings and counts from the same FindingList and the table
// from the same firmware rows, so they agree with each other. The context is only read here and
// must have been filled by the checks beforehand. The text form ends with a summary, while the
// JSON form puts the status and counts before the lists.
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

// Only 1 takes the singular: "0 errors", "1 error", "2 errors". The noun must form its plural with
// a plain "s".
std::string Counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void PrintFirmwareTable(const PackageContext& context, const ToolOutput& output) {
    TextTable table({"CONDITION", "VERSIONS", "FIRMWARE", "VERSION", "DATA BYTES"});
    for (const FirmwareRow& row : context.FirmwareRows()) {
        table.AddRow({context.Config().GetConditionSection(row.condition), row.range, row.file,
                      row.version.empty() ? "-" : row.version,
                      row.dataLength.empty() ? "-" : row.dataLength});
    }
    // Without firmware rows neither the blank line nor the column titles appear.
    if (table.Empty()) return;
    output.Out() << '\n';
    table.Print(output);
}

}  // namespace

void PrintCheckText(const PackageContext& context, const ToolOutput& output) {
    const FindingList& findings = context.Findings();
    for (const Finding& finding : findings.All()) {
        output.Out() << output.PaintOut(Colour::Bold, Place(finding)) << ": "
                     << output.PaintOut(ColourOf(finding.severity), SeverityName(finding.severity))
                     << ": " << finding.message << '\n';
    }
    PrintFirmwareTable(context, output);
    const std::size_t errors = findings.Count(Severity::Error);
    const std::size_t warnings = findings.Count(Severity::Warning);
    const std::string notes = " (" + Counted(findings.Count(Severity::Note), "note") + ")";
    output.Out() << '\n';
    // Notes do not count as problems: three notes alone print "no problems (3 notes)", while two
    // errors and one warning print "2 errors, 1 warning (0 notes)".
    if (errors == 0 && warnings == 0) {
        output.Out() << output.PaintOut(Colour::Green, "no problems") << notes << '\n';
    } else {
        output.Out() << Counted(errors, "error") << ", " << Counted(warnings, "warning") << notes
                     << '\n';
    }
}

void PrintCheckJson(const PackageContext& context, const std::string& packageDir,
                    std::ostream& out) {
    const FindingList& findings = context.Findings();
    // The status field is the number the check command also returns as its exit status.
    out << "{\"package\":" << JsonQuote(packageDir) << ",\"status\":" << findings.ExitStatus()
        << ",\"errors\":" << findings.Count(Severity::Error)
        << ",\"warnings\":" << findings.Count(Severity::Warning)
        << ",\"notes\":" << findings.Count(Severity::Note) << ",\"findings\":[";
    // Empty before the first element and a comma from then on, so the list has no trailing comma,
    // which JSON forbids. It is emptied again before the firmware list.
    const char* separator = "";
    for (const Finding& finding : findings.All()) {
        out << separator << "{\"severity\":" << JsonQuote(SeverityName(finding.severity))
            << ",\"file\":" << JsonQuote(finding.file) << ",\"line\":" << finding.line
            << ",\"message\":" << JsonQuote(finding.message) << "}";
        separator = ",";
    }
    out << "],\"firmware\":[";
    separator = "";
    for (const FirmwareRow& row : context.FirmwareRows()) {
        // An empty version or length becomes a bare null where the text table shows "-". The
        // length is written without quotes, so the row must hold it as a valid JSON number.
        out << separator
            << "{\"condition\":" << JsonQuote(context.Config().GetConditionSection(row.condition))
            << ",\"versions\":" << JsonQuote(row.range) << ",\"file\":" << JsonQuote(row.file)
            << ",\"version\":" << (row.version.empty() ? "null" : JsonQuote(row.version))
            << ",\"dataLength\":" << (row.dataLength.empty() ? "null" : row.dataLength) << "}";
        separator = ",";
    }
    out << "]}\n";
}

}  // namespace tool
