// SPDX-License-Identifier: MIT
#pragma once
// Version words as package makers write them: 1.10 is the word 0x0110 (major
// number in the high byte, two BCD minor digits in the low byte).

#include <cstdint>
#include <optional>
#include <string>

namespace packagetool {

// "0x0110 (1.10)", for bounds read from Refirm.ini. A version alone is the
// configuration's FormatVersionNumber, as the updater shows it.
std::string BoundText(std::uint16_t word);

struct HeaderVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;  // plain number 0-99, as header byte 11 holds it
};
// "MAJOR.MM": major 0-255, exactly two minor digits; nullopt otherwise.
std::optional<HeaderVersion> ParseVersion(const std::string& text);

// The version word the updater reads from header bytes 10 and 11.
std::uint16_t HeaderVersionWord(std::uint8_t major, std::uint8_t minor);

}  // namespace packagetool
