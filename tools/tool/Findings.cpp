// SPDX-License-Identifier: MIT
#include "tools/tool/Findings.h"

#include <algorithm>

namespace tool {
namespace {

// Keeps the findings in the order they were added and derives the exit status from the gravest
// severity among them.
constexpr int kClean = 0;
constexpr int kWarningsOnly = 1;
constexpr int kErrors = 2;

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
    return "";
}

// Nothing is merged or sorted here; a caller that adds the same finding twice will see it counted
// twice.
void FindingList::Add(Severity severity, std::string file, std::size_t line, std::string message) {
    m_findings.push_back({severity, std::move(file), line, std::move(message)});
}

std::size_t FindingList::Count(Severity severity) const {
    return static_cast<std::size_t>(
        std::count_if(m_findings.begin(), m_findings.end(),
                      [severity](const Finding& finding) { return finding.severity == severity; }));
}

// The gravest severity is tested first: one error and five warnings give 2, and notes alone give
// 0.
int FindingList::ExitStatus() const {
    if (Count(Severity::Error) > 0) return kErrors;
    if (Count(Severity::Warning) > 0) return kWarningsOnly;
    return kClean;
}

}  // namespace tool
