// SPDX-License-Identifier: MIT
#include "config/MessageFormat.h"

#include <cstdio>

// Copies the format byte by byte, looking one byte ahead for the two sequences it replaces. The
// argument is appended whole and not scanned again, so a "%s" inside a file name stays as it is.
std::string FormatMessageText(const std::string& format, const std::string& argument) {
    std::string text;
    text.reserve(format.size() + argument.size());
    bool argumentUsed = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (format[i] == '%' && next == 's') {
            if (!argumentUsed) text += argument;
            argumentUsed = true;
            ++i;
        } else if (format[i] == '%' && next == '%') {
            text += '%';
            // Steps over the second "%" too, so "%%s" gives "%s" and not the argument.
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

std::string FormatVersionText(std::uint16_t version) {
    // Four digits and the closing null: a 16-bit value never needs more.
    char digits[5];
    std::snprintf(digits, sizeof digits, "%.4X", static_cast<unsigned>(version));
    std::string text = std::string(digits, 2) + "." + std::string(digits + 2, 2);
    // Only one leading zero goes: 0x0005 reads "0.05".
    if (text.front() == '0') text.erase(0, 1);
    return "Ver. " + text;
}
