// SPDX-License-Identifier: MIT
// The conditions: which printer versions each one can ever be chosen for, the
// firmware files it names, and how their versions relate to its range.

#include <algorithm>
#include <bitset>
#include <limits>

#include "config/FirmwareList.h"
#include "config/MessageFormat.h"
#include "config/VersionCondition.h"
#include "tools/packagetool/FirmwareFileCheck.h"
#include "tools/packagetool/PackageChecks.h"
#include "tools/packagetool/VersionText.h"

namespace packagetool {
namespace {

// Walks the package's conditions in order, reports those no printer version can reach, and checks
// the firmware files of the rest. Run handles missing sections itself and passes the others to
// IsReachable, which compares each range with the versions earlier conditions already hold in
// Coverage. Order matters, because an earlier condition takes a version from later ones. Only a
// reachable condition goes on to the file checks, which add the firmware rows and compare each
// file's version with the range. Findings and rows collect in the shared PackageContext.
constexpr const char* kConfig = "CONFIG";
// One entry for each value of a 16-bit version word, 0 to 0xFFFF.
constexpr std::size_t kVersionWords = 0x10000;
// Beyond this many conditions the check says so and stops: each one costs
// several reads of Refirm.ini.
constexpr std::int32_t kMostConditionsChecked = 1000;

// The version words earlier conditions hold, and which conditions hold them.
class Coverage {
public:
    bool Covers(std::uint16_t lower, std::uint16_t upper) const {
        // v is wider than the bounds on purpose: with upper at 0xFFFF a 16-bit counter would wrap
        // to 0 and the loop would not end.
        for (std::uint32_t v = lower; v <= upper; ++v) {
            if (!m_held[v]) return false;
        }
        return true;
    }
    // The earlier conditions that hold part of the range, as "[CONDITION1], ...".
    std::string Holders(std::uint16_t lower, std::uint16_t upper) const {
        std::string names;
        for (const auto& [section, range] : m_ranges) {
            // Both bounds are inclusive. For 0x0100 to 0x0200, a range starting at 0x0201 is
            // skipped, while one starting at 0x0200 is named.
            if (range.first > upper || range.second < lower) continue;
            names += (names.empty() ? "[" : ", [") + section + "]";
        }
        return names;
    }
    void Add(const std::string& section, std::uint16_t lower, std::uint16_t upper) {
        for (std::uint32_t v = lower; v <= upper; ++v) m_held[v] = true;
        m_ranges.emplace_back(section, std::make_pair(lower, upper));
    }

private:
    // The bits tell quickly whether a version is held but not by whom; m_ranges keeps the names
    // and bounds for Holders. Add has to update both.
    std::bitset<kVersionWords> m_held;
    std::vector<std::pair<std::string, std::pair<std::uint16_t, std::uint16_t>>> m_ranges;
};

std::string RangeText(std::uint16_t lower, std::uint16_t upper) {
    return FormatVersionNumber(lower) + "-" + FormatVersionNumber(upper);
}

// A bound the updater reads other than as written.
void CheckBound(PackageContext& context, const std::string& section, const char* key,
                std::uint16_t read) {
    // An absent key is not a badly written one, so a default bound raises no warning.
    if (!context.HasKey(section, key)) return;
    const std::string value = context.Trimmed(section, key);
    std::string problem;
    // Each text is the middle of the sentence built below, between the quoted value and what the
    // updater reads. A new enumerator without a case would leave that gap empty.
    switch (ClassifyHexField(value)) {
        case HexField::Usable:
            return;
        case HexField::Empty:
            problem = "is empty";
            break;
        case HexField::NotSixCharacters:
            problem = "is not six characters (e.g. 0x0123 for 1.23)";
            break;
        case HexField::NotHexadecimal:
            problem = "does not end in four hexadecimal digits";
            break;
    }
    context.Report(Severity::Warning, Code::UnusableBound, context.LineOf(section, key),
                   KeyName(section, key) + " \"" + value + "\" " + problem +
                       ": the updater reads " + BoundText(read));
}

// Serves one Run on one package: with the version check on, Coverage fills up as the conditions
// pass, so a second Run would find the ranges already held. m_context must stay declared before
// m_config, which is bound through it, as members are initialised in order of declaration.
class ConditionCheck {
public:
    explicit ConditionCheck(PackageContext& context) : m_context(context), m_files(context) {}
    void Run();

private:
    void MarkMissing(std::int32_t i);
    void ReportMissing(std::int32_t first, std::int32_t last);
    void CheckCondition(std::int32_t i);
    // Whether condition i can be chosen for some printer version at all.
    bool IsReachable(std::int32_t i, const std::string& section);
    void CheckFiles(std::int32_t i, const std::string& section);
    void CheckFileList(std::int32_t i, const std::string& section, std::int32_t fileCount);
    void CheckFirmware(std::int32_t i, const std::string& name, const std::string& path);
    void CheckVersionAgainstRange(std::int32_t i, const FirmwareFacts& facts);

    PackageContext& m_context;
    const CConfig& m_config = m_context.Config();
    FirmwareFileCheck m_files;
    Coverage m_coverage;
    // Set by Run before its loop; the range and coverage decisions in the other methods depend on
    // it.
    bool m_versionCheck = false;
};

void ConditionCheck::Run() {
    const std::int32_t count = m_config.GetConditionCount();
    // A CONDITION_NUM of 1500 gives 1000 here and the warning after the loop; 0 or less makes the
    // loop do nothing.
    const std::int32_t checked = std::min(count, kMostConditionsChecked);
    m_versionCheck = m_config.IsVersionCheckOn();
    std::int32_t missingFrom = -1;  // first of a run of missing sections
    for (std::int32_t i = 0; i < checked; ++i) {
        if (!m_context.HasSection(m_config.GetConditionSection(i))) {
            // Neighbouring missing sections become one finding. If indexes 2, 3 and 4 are missing,
            // this stays 2 until index 5 is found, and the finding then covers 2 to 4.
            if (missingFrom < 0) missingFrom = i;
            MarkMissing(i);
            continue;
        }
        if (missingFrom >= 0) ReportMissing(missingFrom, i - 1);
        missingFrom = -1;
        CheckCondition(i);
    }
    // A run that lasts to the final checked condition has no present section after it to trigger
    // the report.
    if (missingFrom >= 0) ReportMissing(missingFrom, checked - 1);
    if (count > checked) {
        m_context.Report(Severity::Warning, Code::TooManyConditions,
                         m_context.LineOf(kConfig, "CONDITION_NUM"),
                         "CONDITION_NUM is " + std::to_string(count) + ": only the first " +
                             std::to_string(checked) +
                             " conditions are checked, and the updater reads every one of them "
                             "at start-up");
    }
    // A section past CONDITION_NUM is never read; the first one is enough to say so.
    if (count > 0 && count < std::numeric_limits<std::int32_t>::max()) {
        // Indexes start at 0, so with a count of 5 the conditions are 0 to 4 and index 5 is the
        // first one past them.
        const std::string extra = m_config.GetConditionSection(count);
        if (m_context.HasSection(extra)) {
            m_context.Report(
                Severity::Warning, Code::UnreadCondition, m_context.SectionLine(extra),
                "[" + extra + "] is never read: CONDITION_NUM is " + std::to_string(count));
        }
    }
}

// A missing section has the default bounds: it holds every version left.
void ConditionCheck::MarkMissing(std::int32_t i) {
    // Once every version is held, adding the section would change no bit, yet Holders would name
    // it as a holder in later findings although no version was left for it.
    if (m_versionCheck && !m_coverage.Covers(0, 0xFFFF)) {
        m_coverage.Add(m_config.GetConditionSection(i), 0, 0xFFFF);
    }
}

void ConditionCheck::ReportMissing(std::int32_t first, std::int32_t last) {
    const std::string sections = first == last
                                     ? "[" + m_config.GetConditionSection(first) + "] is"
                                     : "[" + m_config.GetConditionSection(first) + "] to [" +
                                           m_config.GetConditionSection(last) + "] are";
    m_context.Report(
        Severity::Error, Code::MissingCondition, m_context.LineOf(kConfig, "CONDITION_NUM"),
        sections + " missing (CONDITION_NUM is " + std::to_string(m_config.GetConditionCount()) +
            "): a missing condition holds every version and names no firmware, so "
            "printers that reach it are not updated (message 1, run result 3)");
}

void ConditionCheck::CheckCondition(std::int32_t i) {
    const std::string section = m_config.GetConditionSection(i);
    // The files of a condition that cannot be chosen are not checked, so they add neither findings
    // nor table rows.
    if (!IsReachable(i, section)) return;
    CheckFiles(i, section);
}

bool ConditionCheck::IsReachable(std::int32_t i, const std::string& section) {
    const std::size_t line = m_context.SectionLine(section);
    if (!m_versionCheck) {
        // With the version check off, index 0 applies to every printer and the others to none. The
        // bounds play no part, so they are not checked and Coverage stays empty.
        if (i == 0) return true;
        m_context.Report(Severity::Warning, Code::UnreachableCondition, line,
                         "[" + section + "] can never be chosen: VERSIONCHECK is 0, so [" +
                             m_config.GetConditionSection(0) + "] applies to every printer");
        return false;
    }
    const std::uint16_t lower = m_config.GetLowerVersion(i);
    const std::uint16_t upper = m_config.GetUpperVersion(i);
    // The bounds are examined before the range is judged, so when a misread bound is what empties
    // or shadows the range, the report also shows that cause.
    CheckBound(m_context, section, "LOWERVERSION", lower);
    CheckBound(m_context, section, "UPPERVERSION", upper);
    // This test must come before the coverage test: Covers is true for a range with no versions in
    // it, and the condition would be reported as shadowed instead.
    if (lower > upper) {
        m_context.Report(Severity::Error, Code::EmptyRange, line,
                         "[" + section + "] can never be chosen: LOWERVERSION " + BoundText(lower) +
                             " is above UPPERVERSION " + BoundText(upper));
        return false;
    }
    // Only a range held in full is shadowed, if need be by several conditions together: 0x0100 to
    // 0x0300 is covered by 0x0000 to 0x01FF plus 0x0200 to 0x0400. If a single version is left
    // over, the condition can still be chosen.
    if (m_coverage.Covers(lower, upper)) {
        m_context.Report(Severity::Warning, Code::ShadowedCondition, line,
                         "[" + section + "] can never be chosen: every version in " +
                             RangeText(lower, upper) + " is held by an earlier condition (" +
                             m_coverage.Holders(lower, upper) + ")");
        return false;
    }
    // Added after the test, or the condition would shadow itself. The whole range goes in,
    // including any part an earlier condition holds already.
    m_coverage.Add(section, lower, upper);
    return true;
}

void ConditionCheck::CheckFiles(std::int32_t i, const std::string& section) {
    const std::int32_t fileCount = m_context.CheckInteger(section, "FILE_NUM", "");
    const std::string list = m_config.GetFirmwareList(i);
    const std::size_t line = m_context.LineOf(section, "RFM");
    if (list.empty()) {
        const bool present = m_context.HasKey(section, "RFM");
        m_context.Report(Severity::Error, present ? Code::EmptyValue : Code::MissingKey, line,
                         KeyName(section, "RFM") + (present ? " is empty" : " is missing") +
                             ": printers that reach this condition are not updated "
                             "(message 1, run result 3)");
        return;
    }
    // From 2 upwards RFM is read as a list of names; at 1, 0 or below the whole value is one file
    // name, which is why a comma is an error further down.
    if (fileCount > 1) {
        CheckFileList(i, section, fileCount);
        return;
    }
    if (list.find(',') != std::string::npos) {
        m_context.Report(Severity::Error, Code::SingleFileList, line,
                         KeyName(section, "RFM") + " \"" + list + "\" is a list, but FILE_NUM is " +
                             std::to_string(fileCount) +
                             ": the updater takes the whole value as one file name and cannot "
                             "load it (message 1, run result 3); set FILE_NUM to the number of "
                             "files to offer a choice");
        return;
    }
    CheckFirmware(i, list, m_config.GetFirmwarePath(i));
}

void ConditionCheck::CheckFileList(std::int32_t i, const std::string& section,
                                   std::int32_t fileCount) {
    const std::string list = m_config.GetFirmwareList(i);
    const std::size_t line = m_context.LineOf(section, "RFM");
    // Splitting with the largest possible limit counts the names really written, to compare with
    // FILE_NUM.
    const auto names = SplitFirmwareList(list, std::numeric_limits<std::int32_t>::max());
    const auto count = static_cast<std::int32_t>(names.size());
    if (count < fileCount) {
        m_context.Report(Severity::Warning, Code::FileNumAboveList, line,
                         "FILE_NUM is " + std::to_string(fileCount) + " but " +
                             KeyName(section, "RFM") + " names " + std::to_string(count) +
                             ": the file choice offers only those");
    } else if (count > fileCount) {
        std::string unused;
        // The index fileCount is the first name past the offered ones: FILE_NUM 2 with "a,b,c"
        // lists c. CheckFiles calls this only with fileCount above 1, so the conversion to an
        // unsigned index cannot start from a negative number.
        for (std::size_t k = static_cast<std::size_t>(fileCount); k < names.size(); ++k) {
            unused += (unused.empty() ? "" : ", ") + names[k];
        }
        m_context.Report(Severity::Warning, Code::FileNumBelowList, line,
                         KeyName(section, "RFM") + " names " + std::to_string(count) +
                             " files but FILE_NUM is " + std::to_string(fileCount) + ": " + unused +
                             " never offered");
    }
    // The second split passes FILE_NUM as the limit, so names already reported as never offered
    // are not checked as files.
    for (const std::string& name : SplitFirmwareList(list, fileCount)) {
        if (name.empty()) {
            m_context.Report(Severity::Error, Code::EmptyFileName, line,
                             KeyName(section, "RFM") +
                                 " has an empty name between commas: the file choice offers it "
                                 "and the firmware load then fails (message 1)");
            continue;
        }
        CheckFirmware(i, name, m_config.MakeFirmwarePath(name));
    }
}

void ConditionCheck::CheckFirmware(std::int32_t i, const std::string& name,
                                   const std::string& path) {
    const std::size_t line = m_context.LineOf(m_config.GetConditionSection(i), "RFM");
    const std::optional<FirmwareFacts> facts = m_files.Check(line, name, path);
    FirmwareRow row;
    row.condition = m_config.GetConditionSection(i);
    row.range = m_versionCheck ? RangeText(m_config.GetLowerVersion(i), m_config.GetUpperVersion(i))
                               : "any";
    row.file = facts ? facts->file : name;
    // Without facts the row is still added, with the name as written in RFM and no version, length
    // or hash, so the table shows the file with dashes.
    if (facts) {
        row.version = FormatVersionNumber(facts->version);
        row.dataLength = facts->dataLength;
        row.sha256 = facts->sha256;
        CheckVersionAgainstRange(i, *facts);
    }
    m_context.FirmwareRows().push_back(row);
}

void ConditionCheck::CheckVersionAgainstRange(std::int32_t i, const FirmwareFacts& facts) {
    const std::string section = m_config.GetConditionSection(i);
    const std::size_t line = m_context.LineOf(section, "RFM");
    const std::string version = FormatVersionNumber(facts.version);
    if (!m_versionCheck) {
        m_context.Report(Severity::Note, Code::EveryPrinterUpdated, line,
                         "VERSIONCHECK is 0: every printer receives " + facts.file + " (" +
                             version + "), also one that has this version already");
        return;
    }
    const std::uint16_t lower = m_config.GetLowerVersion(i);
    const std::uint16_t upper = m_config.GetUpperVersion(i);
    // Asks which condition a printer would get after this update. If it is i again, the printer
    // stays where it was. Being inside the range is not enough: if an earlier condition holds
    // 0x0100 to 0x01FF and this one 0x0100 to 0x0300, a file of version 0x0150 leads to the
    // earlier one and is not reported here.
    if (ChooseCondition(m_config, facts.version) == i) {
        m_context.Report(Severity::Warning, Code::FirmwareInRange, line,
                         facts.file + " (" + version + ") lies inside [" + section +
                             "]'s own range " + RangeText(lower, upper) +
                             ": a printer updated with it is offered the same version again "
                             "at every run");
    } else if (facts.version < lower) {
        // A version above the range is the ordinary upgrade and gets no finding.
        m_context.Report(Severity::Warning, Code::Downgrade, line,
                         facts.file + " (" + version + ") is below [" + section + "]'s range " +
                             RangeText(lower, upper) + ": printers in that range are downgraded");
    }
}

}  // namespace

void CheckConditions(PackageContext& context) {
    // A package that did not load has no conditions to walk, so nothing is added here. Otherwise
    // each call makes a new ConditionCheck, which starts with empty coverage.
    if (!context.Loaded()) return;
    ConditionCheck(context).Run();
}

}  // namespace packagetool
