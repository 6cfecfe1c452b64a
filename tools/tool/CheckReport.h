// SPDX-License-Identifier: MIT
#pragma once
// The report of usbrefirm-tool check: findings as "file:line: severity:
// message" lines, the firmware table and a summary; or all of it as JSON.

#include <ostream>
#include <string>

#include "tools/tool/PackageContext.h"
#include "tools/tool/ToolOutput.h"

namespace tool {

void PrintCheckText(const PackageContext& context, const ToolOutput& output);
void PrintCheckJson(const PackageContext& context, const std::string& packageDir,
                    std::ostream& out);

}  // namespace tool
