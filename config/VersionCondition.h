// SPDX-License-Identifier: MIT
#pragma once
// Which condition of a package holds a printer's firmware version, and
// whether it offers a choice of firmware files: the rules every run and the
// package tool read the conditions by.

#include <cstdint>
#include <optional>

class CConfig;

// The first condition whose inclusive range holds the version (every condition
// when VERSIONCHECK is off picks the first); nullopt when none does, which is
// always the case with no conditions.
std::optional<std::int32_t> ChooseCondition(const CConfig& config, std::uint16_t printerVersion);

// Whether the condition offers several firmware files to choose from.
bool OffersFileChoice(const CConfig& config, std::int32_t condition);
