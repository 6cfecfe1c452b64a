// SPDX-License-Identifier: MIT
#include "config/VersionCondition.h"

#include "config/CConfig.h"

std::optional<std::int32_t> ChooseCondition(const CConfig& config, std::uint16_t printerVersion) {
    const std::int32_t count = config.GetConditionCount();
    for (std::int32_t i = 0; i < count; ++i) {
        // VERSIONCHECK is read again for every condition: the file may change under us.
        if (!config.IsVersionCheckOn()) return i;
        if (config.GetLowerVersion(i) <= printerVersion &&
            printerVersion <= config.GetUpperVersion(i)) {
            return i;
        }
    }
    return std::nullopt;
}

bool OffersFileChoice(const CConfig& config, std::int32_t condition) {
    return config.GetFileCount(condition) > 1;
}
