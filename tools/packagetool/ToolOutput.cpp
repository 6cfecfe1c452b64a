// SPDX-License-Identifier: MIT
#include "tools/packagetool/ToolOutput.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/TextDecoding.h"

namespace packagetool {
namespace {

// Holds the two output streams with the decisions on alignment and colour, and makes text from
// outside fit to print. ForStandardStreams settles those decisions once; PaintOut and Say then
// only pass the stored flags to Paint. Printable stands apart: Error, Warning and PaintOut write
// their text as given, so text that may hold control characters must go through Printable first.
constexpr std::string_view kProgramName = "usbrefirm-tool";
constexpr std::string_view kReset = "\x1b[0m";

std::string_view EscapeOf(Colour colour) {
    switch (colour) {
        case Colour::Red:
            return "\x1b[1;31m";
        case Colour::Yellow:
            return "\x1b[1;33m";
        case Colour::Cyan:
            return "\x1b[36m";
        case Colour::Green:
            return "\x1b[32m";
        case Colour::Bold:
            return "\x1b[1m";
    }
    return {};
}

std::string Paint(bool on, Colour colour, std::string_view text) {
    if (!on) return std::string(text);
    std::string painted(EscapeOf(colour));
    painted += text;
    painted += kReset;
    return painted;
}

// https://no-color.org: any non-empty NO_COLOR turns colour off.
bool ColourWanted() {
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && noColour[0] != '\0') return false;
    const char* term = std::getenv("TERM");
    // An unset TERM does not turn colour off; only the value "dumb" does.
    return term == nullptr || std::strcmp(term, "dumb") != 0;
}

}  // namespace

ToolOutput::ToolOutput(std::ostream& out, std::ostream& err, bool terminal, bool colourOut,
                       bool colourErr)
    : m_out(out),
      m_err(err),
      m_terminal(terminal),
      m_colourOut(colourOut),
      m_colourErr(colourErr) {}

ToolOutput ToolOutput::ForStandardStreams(ColourMode mode) {
    const bool outTerminal = isatty(STDOUT_FILENO) == 1;
    const bool errTerminal = isatty(STDERR_FILENO) == 1;
    if (mode != ColourMode::Auto) {
        const bool colour = mode == ColourMode::Always;
        // An explicit mode overrides colour only. Into a pipe, --color=always still gives
        // tab-separated tables, now with painted headings.
        return ToolOutput(std::cout, std::cerr, outTerminal, colour, colour);
    }
    const bool colour = ColourWanted();
    // Each stream is judged by its own isatty, so with standard error sent to a file the tables
    // stay coloured and the log stays plain.
    return ToolOutput(std::cout, std::cerr, outTerminal, outTerminal && colour,
                      errTerminal && colour);
}

std::string Printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    auto escapeByte = [&shown](unsigned char byte) {
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0x0F];
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        const std::size_t length = platform::Utf8CharacterLength(text, pos);
        if (length == 0 || lead < 0x20 || lead == 0x7F) {
            escapeByte(lead);
            // Only one byte is skipped, so a valid character right after a stray byte is still
            // shown as itself. A tab becomes \x09.
            ++pos;
        } else if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[pos + 1]) < 0xA0) {
            // U+0080 to U+009F: the C1 controls, CSI among them.
            escapeByte(lead);
            // Both bytes are escaped, so U+009B, stored as C2 9B, shows as \xc2\x9b. C2 A0 is the
            // first two-byte character past this range and is copied unchanged.
            escapeByte(static_cast<unsigned char>(text[pos + 1]));
            pos += 2;
        } else {
            shown.append(text, pos, length);
            pos += length;
        }
    }
    return shown;
}

std::string ToolOutput::PaintOut(Colour colour, std::string_view text) const {
    return Paint(m_colourOut, colour, text);
}

void ToolOutput::Error(std::string_view message) const { Say(Colour::Red, "error", message); }

void ToolOutput::Warning(std::string_view message) const {
    Say(Colour::Yellow, "warning", message);
}

void ToolOutput::Say(Colour colour, std::string_view label, std::string_view message) const {
    m_err << Paint(m_colourErr, Colour::Bold, kProgramName) << ": "
          << Paint(m_colourErr, colour, label) << ": " << message << '\n';
}

}  // namespace packagetool
