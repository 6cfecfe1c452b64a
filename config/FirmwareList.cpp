// SPDX-License-Identifier: MIT
#include "config/FirmwareList.h"

#include "platform/Text.h"

std::vector<std::string> SplitFirmwareList(const std::string& fileList, std::int32_t fileCount) {
    std::vector<std::string> names;
    std::string list = platform::Trim(fileList);
    if (list.empty()) return names;
    if (list.back() != ',') list += ',';
    std::size_t position = 0;
    for (std::int32_t i = 0; i < fileCount; ++i) {
        // A comma is one byte of its own in UTF-8, never part of a longer character.
        const std::size_t comma = list.find(',', position);
        if (comma == std::string::npos) break;  // fewer names than asked for
        names.push_back(platform::Trim(std::string_view(list).substr(position, comma - position)));
        position = comma + 1;
    }
    return names;
}
