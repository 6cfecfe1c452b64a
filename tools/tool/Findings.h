// SPDX-License-Identifier: MIT
#pragma once
// What usbrefirm-tool check finds in a package: each problem once, with the
// package file and line where it is fixed.

#include <cstddef>
#include <string>
#include <vector>

namespace tool {

enum class Severity {
    Note,     // how the updater reads something; nothing to fix
    Warning,  // the updater runs, but not as the package maker likely meant
    Error,    // the updater fails for some or all printers
};

const char* SeverityName(Severity severity);

struct Finding {
    Severity severity = Severity::Note;
    std::string file;      // relative to the package folder
    std::size_t line = 0;  // from 1; 0 when the finding concerns the whole file
    std::string message;
};

class FindingList {
public:
    void Add(Severity severity, std::string file, std::size_t line, std::string message);
    const std::vector<Finding>& All() const { return m_findings; }
    std::size_t Count(Severity severity) const;
    // 0 clean (notes only), 1 warnings only, 2 errors.
    int ExitStatus() const;

private:
    std::vector<Finding> m_findings;
};

}  // namespace tool
