// SPDX-License-Identifier: MIT
#pragma once
// Version words as package makers write them: 1.10 is the word 0x0110 (major
// number in the high byte, two BCD minor digits in the low byte).

#include <cstdint>
#include <optional>
#include <string>

namespace tool {

// "1.10" for 0x0110, "12.34" for 0x1234: the updater's version text.
std::string VersionText(std::uint16_t word);
// "0x0110 (1.10)", for bounds read from Refirm.ini.
std::string BoundText(std::uint16_t word);

struct HeaderVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;  // plain number 0-99, as header byte 11 holds it
};
// "MAJOR.MM": major 0-255, exactly two minor digits; nullopt otherwise.
std::optional<HeaderVersion> ParseVersion(const std::string& text);

}  // namespace tool
