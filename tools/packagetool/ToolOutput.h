// SPDX-License-Identifier: MIT
#pragma once
// Where usbrefirm-tool writes: results to standard output, errors to standard
// error. On a terminal tables are aligned and severities coloured; into a
// pipe or file the same text comes plain (tables tab-separated), and NO_COLOR
// switches colour off on a terminal too. --color=always or never overrides
// both.

#include <ostream>
#include <string>
#include <string_view>

namespace packagetool {

enum class Colour { Red, Yellow, Cyan, Green, Bold };

// --color=auto|always|never.
enum class ColourMode { Auto, Always, Never };

// text as it may go to a terminal or a line-oriented file: control characters
// (C0, DEL, C1: escape sequences, line ends, tabs) and bytes that start no
// valid UTF-8 character are written as \xNN. Texts from a
// package (file names, values, licence lines) pass through it, so a package
// can neither drive the terminal nor break a line or a table column.
std::string Printable(std::string_view text);

class ToolOutput {
public:
    // terminal: standard output is a terminal (aligned tables); colourOut and
    // colourErr: escape sequences on that stream.
    ToolOutput(std::ostream& out, std::ostream& err, bool terminal, bool colourOut, bool colourErr);
    // For the process's own standard output and error; colour as mode says,
    // where Auto follows isatty, NO_COLOR and TERM.
    static ToolOutput ForStandardStreams(ColourMode mode = ColourMode::Auto);

    std::ostream& Out() const { return m_out; }
    std::ostream& Err() const { return m_err; }
    bool IsTerminal() const { return m_terminal; }
    // text in colour on standard output (plain when colour is off).
    std::string PaintOut(Colour colour, std::string_view text) const;
    // One line on standard error: "usbrefirm-tool: error: " + message.
    void Error(std::string_view message) const;
    // One line on standard error: "usbrefirm-tool: warning: " + message.
    void Warning(std::string_view message) const;

private:
    void Say(Colour colour, std::string_view label, std::string_view message) const;

    std::ostream& m_out;
    std::ostream& m_err;
    bool m_terminal;
    bool m_colourOut;
    bool m_colourErr;
};

}  // namespace packagetool
