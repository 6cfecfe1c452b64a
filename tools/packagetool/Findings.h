// SPDX-License-Identifier: MIT
#pragma once
// What usbrefirm-tool check finds in a package: each problem once, with the
// package file and line where it is fixed, and a stable code that says what
// kind of problem it is.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace packagetool {

enum class Severity {
    Note,     // how the updater reads something; nothing to fix
    Warning,  // the updater runs, but not as the package maker likely meant
    Error,    // the updater fails for some or all printers
};

const char* SeverityName(Severity severity);

// The kinds of findings. Their names (CodeName) are the "code" of --json:
// scripts match them, so a name never changes once released; usbrefirm-tool(1)
// lists each with its meaning.
enum class Code {
    CannotOpenPackage,
    NoRefirmIni,
    MissingSection,
    MissingKey,
    EmptyValue,
    NotANumber,
    NumberOutOfRange,
    NoConditions,
    NegativeConditionCount,
    NegativeWait,
    UnusableVid,
    UnusablePid,
    UnusableBound,
    MissingCondition,
    UnreadCondition,
    TooManyConditions,
    EmptyRange,
    ShadowedCondition,
    UnreachableCondition,
    SingleFileList,
    FileNumAboveList,
    FileNumBelowList,
    EmptyFileName,
    MissingFirmware,
    InvalidFirmware,
    UnreadableFirmware,
    MinorAbove99,
    NestedHeader,
    FirmwareInRange,
    Downgrade,
    EveryPrinterUpdated,
    MissingLicence,
    EmptyLicence,
    UndecodableText,
    MissingMessage,
    EmptyMessage,
    MessageArgument,
    MissingLanguage,
    NameFixed,
    Encoding,
    RunMode,
};

// "missing-key" for Code::MissingKey.
const char* CodeName(Code code);
// The names of every code.
std::vector<std::string_view> AllCodeNames();

struct Finding {
    Severity severity = Severity::Note;
    Code code = Code::MissingKey;
    std::string file;      // relative to the package folder
    std::size_t line = 0;  // from 1; 0 when the finding concerns the whole file
    std::string message;
};

class FindingList {
public:
    void Add(Severity severity, Code code, std::string file, std::size_t line, std::string message);
    const std::vector<Finding>& All() const { return m_findings; }
    std::size_t Count(Severity severity) const;
    // 0 clean (notes only), 1 warnings only, 2 errors.
    int ExitStatus() const;
    // Orders the findings by file, then line; findings at one place keep the
    // order they were found in.
    void SortByPlace();

private:
    std::vector<Finding> m_findings;
};

}  // namespace packagetool
