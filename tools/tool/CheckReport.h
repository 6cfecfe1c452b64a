// SPDX-License-Identifier: MIT
#pragma once
// The report of usbrefirm-tool check: findings as "file:line: severity:
// message" lines, the firmware table and a summary; or all of it as JSON.

#include <ostream>
#include <string>
#include <vector>

#include "tools/tool/Findings.h"
#include "tools/tool/PackageContext.h"
#include "tools/tool/ToolOutput.h"

namespace tool {

// Notes only when verbose.
void PrintCheckText(const FindingList& findings, const std::vector<FirmwareRow>& firmware,
                    bool verbose, const ToolOutput& output);
// Every finding, notes too.
void PrintCheckJson(const FindingList& findings, const std::vector<FirmwareRow>& firmware,
                    const std::string& packageDir, std::ostream& out);

}  // namespace tool
