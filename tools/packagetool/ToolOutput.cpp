// SPDX-License-Identifier: MIT
#include "tools/packagetool/ToolOutput.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace packagetool {
namespace {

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
        return ToolOutput(std::cout, std::cerr, outTerminal, colour, colour);
    }
    const bool colour = ColourWanted();
    return ToolOutput(std::cout, std::cerr, outTerminal, outTerminal && colour,
                      errTerminal && colour);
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
