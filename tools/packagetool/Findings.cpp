// SPDX-License-Identifier: MIT
#include "tools/packagetool/Findings.h"

#include <algorithm>
#include <tuple>

namespace packagetool {
namespace {

// Collects the findings of a check, gives their severities and codes a printable name, and reduces
// them to an exit status. Findings are appended in the order they are discovered, and SortByPlace
// reorders them in place on request. ExitStatus rests on Count, so it gives the same answer before
// and after sorting. The code names live in one table that serves both the lookup of a single name
// and the list of them all.
constexpr int kClean = 0;
constexpr int kWarningsOnly = 1;
constexpr int kErrors = 2;

struct CodeEntry {
    Code code;
    const char* name;
};
// Nothing ties this table to the enum when compiling: a new Code needs its row here, or CodeName
// returns an empty text for it and AllCodeNames leaves it out.
constexpr CodeEntry kCodeNames[] = {
    {Code::CannotOpenPackage, "cannot-open-package"},
    {Code::NoRefirmIni, "no-refirm-ini"},
    {Code::MissingSection, "missing-section"},
    {Code::MissingKey, "missing-key"},
    {Code::EmptyValue, "empty-value"},
    {Code::NotANumber, "not-a-number"},
    {Code::NumberOutOfRange, "number-out-of-range"},
    {Code::NoConditions, "no-conditions"},
    {Code::NegativeConditionCount, "negative-condition-count"},
    {Code::NegativeWait, "negative-wait"},
    {Code::UnusableVid, "unusable-vid"},
    {Code::UnusablePid, "unusable-pid"},
    {Code::UnusableBound, "unusable-bound"},
    {Code::MissingCondition, "missing-condition"},
    {Code::UnreadCondition, "unread-condition"},
    {Code::TooManyConditions, "too-many-conditions"},
    {Code::EmptyRange, "empty-range"},
    {Code::ShadowedCondition, "shadowed-condition"},
    {Code::UnreachableCondition, "unreachable-condition"},
    {Code::SingleFileList, "single-file-list"},
    {Code::FileNumAboveList, "file-num-above-list"},
    {Code::FileNumBelowList, "file-num-below-list"},
    {Code::EmptyFileName, "empty-file-name"},
    {Code::MissingFirmware, "missing-firmware"},
    {Code::InvalidFirmware, "invalid-firmware"},
    {Code::UnreadableFirmware, "unreadable-firmware"},
    {Code::MinorAbove99, "minor-above-99"},
    {Code::NestedHeader, "nested-header"},
    {Code::FirmwareInRange, "firmware-in-range"},
    {Code::Downgrade, "downgrade"},
    {Code::EveryPrinterUpdated, "every-printer-updated"},
    {Code::MissingLicence, "missing-licence"},
    {Code::EmptyLicence, "empty-licence"},
    {Code::UndecodableText, "undecodable-text"},
    {Code::MissingMessage, "missing-message"},
    {Code::EmptyMessage, "empty-message"},
    {Code::MessageArgument, "message-argument"},
    {Code::MissingLanguage, "missing-language"},
    {Code::NameFixed, "name-fixed"},
    {Code::Encoding, "encoding"},
    {Code::RunMode, "run-mode"},
};

}  // namespace

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::Note:
            return "note";
        case Severity::Warning:
            return "warning";
        case Severity::Error:
            return "error";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new Severity lacks its case.
    return "";
}

const char* CodeName(Code code) {
    for (const CodeEntry& entry : kCodeNames) {
        if (entry.code == code) return entry.name;
    }
    return "";
}

// The views point at string literals, so they stay valid for the whole run. Their order is that of
// the table.
std::vector<std::string_view> AllCodeNames() {
    std::vector<std::string_view> names;
    for (const CodeEntry& entry : kCodeNames) names.emplace_back(entry.name);
    return names;
}

void FindingList::Add(Severity severity, Code code, std::string file, std::size_t line,
                      std::string message) {
    m_findings.push_back({severity, code, std::move(file), line, std::move(message)});
}

std::size_t FindingList::Count(Severity severity) const {
    return static_cast<std::size_t>(
        std::count_if(m_findings.begin(), m_findings.end(),
                      [severity](const Finding& finding) { return finding.severity == severity; }));
}

int FindingList::ExitStatus() const {
    // The worst severity decides, not the number of findings: one error among five warnings gives
    // 2, three warnings give 1, and notes alone or an empty list give 0.
    if (Count(Severity::Error) > 0) return kErrors;
    if (Count(Severity::Warning) > 0) return kWarningsOnly;
    return kClean;
}

void FindingList::SortByPlace() {
    std::stable_sort(m_findings.begin(), m_findings.end(),
                     [](const Finding& left, const Finding& right) {
                         return std::tie(left.file, left.line) < std::tie(right.file, right.line);
                     });
}

}  // namespace packagetool
