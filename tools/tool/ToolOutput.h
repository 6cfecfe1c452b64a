// SPDX-License-Identifier: MIT
#pragma once
// Where usbrefirm-tool writes: results to standard output, errors to standard
// error. On a terminal tables are aligned and severities coloured; into a
// pipe or file the same text comes plain (tables tab-separated), and NO_COLOR
// switches colour off on a terminal too.

#include <ostream>
#include <string>
#include <string_view>

namespace tool {

enum class Colour { Red, Yellow, Cyan, Green, Bold };

class ToolOutput {
public:
    // terminal: standard output is a terminal (aligned tables); colourOut and
    // colourErr: escape sequences on that stream.
    ToolOutput(std::ostream& out, std::ostream& err, bool terminal, bool colourOut, bool colourErr);
    // For the process's own standard output and error, as isatty, NO_COLOR and
    // TERM say.
    static ToolOutput ForStandardStreams();

    std::ostream& Out() const { return m_out; }
    std::ostream& Err() const { return m_err; }
    bool IsTerminal() const { return m_terminal; }
    // text in colour on standard output (plain when colour is off).
    std::string PaintOut(Colour colour, std::string_view text) const;
    // One line on standard error: "usbrefirm-tool: " + message.
    void Error(std::string_view message) const;

private:
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_terminal;
    bool m_colourOut;
    bool m_colourErr;
};

}  // namespace tool
