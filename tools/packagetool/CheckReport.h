// SPDX-License-Identifier: MIT
#pragma once
// The report of usbrefirm-tool check: findings as "file:line: severity:
// message" lines, the firmware table and a summary; or all of it as JSON.

#include <ostream>
#include <string>
#include <vector>

#include "tools/packagetool/Findings.h"
#include "tools/packagetool/PackageContext.h"
#include "tools/packagetool/ToolOutput.h"

namespace packagetool {

// Notes only when verbose.
void PrintCheckText(const FindingList& findings, const std::vector<FirmwareRow>& firmware,
                    bool verbose, const ToolOutput& output);
// Every finding, notes too.
void PrintCheckJson(const FindingList& findings, const std::vector<FirmwareRow>& firmware,
                    const std::string& packageDir, std::ostream& out);

}  // namespace packagetool
