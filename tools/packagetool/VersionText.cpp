// SPDX-License-Identifier: MIT
#include "tools/packagetool/VersionText.h"

#include <cstdio>

#include "config/MessageFormat.h"
#include "printer/CUSBaccess.h"

namespace packagetool {
namespace {

// Converts firmware versions between "MAJOR.MM" text, the header's two plain numbers and the
// 16-bit word with a BCD minor part.
constexpr unsigned kMaxMajor = 255;
constexpr std::size_t kMinorDigits = 2;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string BoundText(std::uint16_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(word));
    return std::string(text) + " (" + FormatVersionNumber(word) + ")";
}

std::optional<HeaderVersion> ParseVersion(const std::string& text) {
    const std::size_t dot = text.find('.');
    // For "1.10" the dot is at 1 and 4-1-1 = 2 digits follow. The npos test precedes the
    // subtraction, and at most three major digits keep the sum below 1000, so it cannot overflow.
    if (dot == 0 || dot == std::string::npos || dot > 3 || text.size() - dot - 1 != kMinorDigits) {
        return std::nullopt;
    }
    unsigned major = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (!IsDigit(text[i])) return std::nullopt;
        major = major * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (major > kMaxMajor || !IsDigit(text[dot + 1]) || !IsDigit(text[dot + 2])) {
        return std::nullopt;
    }
    const auto minor = static_cast<unsigned>((text[dot + 1] - '0') * 10 + (text[dot + 2] - '0'));
    return HeaderVersion{static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor)};
}

// The minor number changes from plain to BCD: major 1 and minor 10 give 0x0100 | 0x10 = 0x0110.
// Two BCD digits hold 0 to 99.
std::uint16_t HeaderVersionWord(std::uint8_t major, std::uint8_t minor) {
    return static_cast<std::uint16_t>((major << 8) | CUSBaccess::DecimalToBcd(minor));
}

}  // namespace packagetool
