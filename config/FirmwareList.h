// SPDX-License-Identifier: MIT
#pragma once
// The names of a condition's RFM list: "a.rfm, b.rfm," split at the commas,
// each name trimmed. One splitter for the file choice dialog and the tools.

#include <cstdint>
#include <string>
#include <vector>

// The first fileCount names of the list (fewer when the list holds fewer); a
// final comma after the last name is allowed.
std::vector<std::string> SplitFirmwareList(const std::string& fileList, std::int32_t fileCount);
