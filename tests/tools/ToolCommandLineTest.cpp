// SPDX-License-Identifier: MIT
// usbrefirm-tool's command line and output: help for each command, the
// version, the option forms getopt_long reads, usage errors on standard error
// with status 64 (in the project's other programs too), tables aligned on a
// terminal and tab-separated into a pipe, colour only where asked for.

#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <utility>

#include "config/MessageFormat.h"
#include "tests/tools/ToolRun.h"
#include "tools/packagetool/TextTable.h"
#include "tools/packagetool/ToolOutput.h"
#include "tools/packagetool/VersionText.h"
#include "usbrefirm/Version.h"

namespace {

using tooltest::RunTool;

// Runs the built programs as separate processes and compares their exit status, output and error
// text with what a user should see, then tests the formatting code behind them directly. RunTool
// sends the output to files, so RunOnTerminal supplies a pseudo-terminal where colour and
// alignment depend on one. The remaining tests hand string streams to ToolOutput and TextTable, or
// call the text and version functions. No test relies on another, since each starts its own
// processes or builds its own objects.
constexpr int kUsage = 64;

TEST(ToolCommandLine, HelpForEveryCommandBothWays) {
    for (const std::string command : {"check", "list", "pack", "history"}) {
        SCOPED_TRACE(command);
        const auto asked = RunTool({"help", command});
        const auto option = RunTool({command, "--help"});
        EXPECT_EQ(asked.status, 0);
        EXPECT_EQ(option.status, 0);
        // Both spellings must give the same bytes, so the one prefix check below serves for both.
        EXPECT_EQ(asked.out, option.out);
        // rfind with position 0 can match only at the very start, which makes this a prefix test;
        // a usage line further down would not pass.
        EXPECT_EQ(asked.out.rfind("usage: usbrefirm-tool " + command, 0), 0u) << asked.out;
    }
    const auto overview = RunTool({"help"});
    EXPECT_EQ(overview.status, 0);
    for (const char* command : {"check", "list", "pack", "history"}) {
        EXPECT_NE(overview.out.find(command), std::string::npos);
    }
}

TEST(ToolCommandLine, ManPageNamesEveryCommandAndOptionOfTheHelp) {
    const std::string page = tooltest::ReadWhole(USBREFIRM_MAN_PAGE);
    // The page is read as roff source, where an option's hyphens are written with a backslash
    // before each, and the commands are looked up together with their .B bold request.
    for (const char* word : {".B check", ".B list", ".B pack", "\\-\\-json", "\\-\\-all",
                             "\\-\\-version", "\\-\\-pattern", "NO_COLOR", "group", ".B history",
                             "\\-\\-serial", "\\-\\-since", "\\-\\-directory"}) {
        EXPECT_NE(page.find(word), std::string::npos) << word;
    }
}

TEST(ToolCommandLine, VersionNamesTheTool) {
    const auto result = RunTool({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("usbrefirm-tool ", 0), 0u) << result.out;
}

TEST(ToolCommandLine, EveryProgramNamesItsVersion) {
    struct Program {
        const char* path;
        const char* name;
    };
    for (const Program& program : {Program{USBREFIRM_EMULATE, "usbrefirm-emulate"},
                                   Program{USBREFIRM_GADGET_PRINTER, "usbrefirm-gadget-printer"}}) {
        for (const char* option : {"-V", "--version"}) {
            SCOPED_TRACE(std::string(program.name) + " " + option);
            const auto result = tooltest::RunProgram(program.path, {option});
            EXPECT_EQ(result.status, 0) << result.err;
            // Compared whole, not by prefix: the line end belongs to it and nothing may follow, so
            // an extra line fails.
            EXPECT_EQ(result.out, std::string(program.name) + " " + usbrefirm::kVersion + "\n");
        }
    }
}

// One command line and what must come of it. The two texts are looked for anywhere in their
// stream, and an empty one is found in every string, so it leaves that stream unchecked.
struct OptionCase {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // part of standard output
    std::string err;  // part of standard error
};

TEST(ToolCommandLine, OptionFormsAsGetoptLongReadsThem) {
    packagetest::ScratchDir dir;
    // pack gets this path inside the scratch folder for its firmware; a history case adds -none to
    // it to name a folder that does not exist.
    const std::string out = (dir.Path() / "fw.bin").string();
    const std::string example = USBREFIRM_EXAMPLE_DIR;
    const std::string version = std::string("usbrefirm-tool ") + usbrefirm::kVersion + "\n";
    // Status 64 marks a command line that could not be understood, 2 one that was understood but
    // named a folder that could not be opened. A shortened option is accepted only while a single
    // option fits it: --ver begins both --verbose and --version, so it is refused.
    const OptionCase cases[] = {
        {{"-V"}, 0, version, ""},
        {{"--version"}, 0, version, ""},
        {{"check", "-V"}, 0, version, ""},
        {{"pack", "-V"}, 0, version, ""},  // pack's own --version is the firmware's
        {{"-h"}, 0, "usage: usbrefirm-tool", ""},
        {{"--help", "list"}, 0, "usage: usbrefirm-tool list", ""},
        {{"pack", "--version=1.10", "--pattern=16", out}, 0, "firmware 1.10, 16 data bytes", ""},
        {{"pack", "--pattern", "16", out, "--version", "1.10"}, 0, "1.10", ""},
        {{"check", example, "--json"}, 0, "{\"format\":1,", ""},
        {{"--color=never", "check", "--json", example}, 0, "{\"format\":1,", ""},
        // After "--" an operand may begin with "-".
        {{"check", "--json", "--", "--json"},
         2,
         "\"code\":\"cannot-open-package\"",
         "cannot open the package folder --json"},
        {{"chek"}, 64, "", "no command 'chek'; did you mean 'check'?"},
        {{"history", "--since", "last week"}, 64, "", "--since takes YYYY-MM-DD"},
        {{"history", "extra"}, 64, "", "unexpected operand 'extra'"},
        {{"history", "--json", "--directory", out + "-none"},
         2,
         "\"code\":\"journal-unreadable\"",
         "cannot open the journal files in"},
        {{"pakc"}, 64, "", "did you mean 'pack'?"},
        {{"help", "lst"}, 64, "", "did you mean 'list'?"},
        {{"frobnicate"}, 64, "", "usbrefirm-tool help lists them"},
        {{"check", "--jsn"}, 64, "", "unknown option '--jsn'; did you mean '--json'?"},
        {{"check", "--json=yes"}, 64, "", "option '--json' takes no value"},
        {{"check", "--ver"}, 64, "", "option '--ver' is ambiguous: --verbose, --version"},
        {{"check", "-x"}, 64, "", "unknown option '-x'"},
        {{"pack", "--version"}, 64, "", "option '--version' needs a value"},
        {{"list", "--color=sometimes"}, 64, "", "takes auto, always or never"},
        {{"check", "a", "b"}, 64, "", "unexpected operand 'b'"},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto result = RunTool(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // An empty c.out matches whatever was written, so the rule that a usage error leaves
        // standard output empty needs a check of its own.
        if (c.status == kUsage) {
            EXPECT_EQ(result.out, "");
        }
    }
}

TEST(ToolCommandLine, UsageErrorsExit64InEveryProgram) {
    for (const char* program : {USBREFIRM_TOOL, USBREFIRM_EMULATE, USBREFIRM_GADGET_PRINTER}) {
        SCOPED_TRACE(program);
        const auto result = tooltest::RunProgram(program, {"--no-such-option"});
        EXPECT_EQ(result.status, kUsage) << result.err;
        EXPECT_NE(result.err.find("--no-such-option"), std::string::npos) << result.err;
    }
}

TEST(ToolCommandLine, WrongCommandsGoToStandardError) {
    // The first entry is an empty argument list: running the tool with no command at all is a
    // usage error as well.
    const std::vector<std::vector<std::string>> cases{
        {}, {"frobnicate"}, {"help", "frobnicate"}, {"check", "--bogus"}, {"list", "a", "b"}};
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const auto result = RunTool(arguments);
        EXPECT_EQ(result.status, kUsage);
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_FALSE(result.err.empty());
    }
}

// What the tool writes to a terminal: it runs with a pseudo-terminal as its
// standard output and error.
std::string RunOnTerminal(const std::vector<std::string>& arguments, const char* noColour) {
    int master = -1;
    // In the child, forkpty makes the new terminal its standard input, output and error; the
    // parent gets the master side, where it reads what the child writes.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        // NO_COLOR is set or removed explicitly, so that the environment the tests are started
        // from cannot decide the result. nullptr means unset, which is not the same as set but
        // empty.
        if (noColour != nullptr)
            setenv("NO_COLOR", noColour, 1);
        else
            unsetenv("NO_COLOR");
        // execv takes pointers to non-const characters but does not change them, hence the casts;
        // the strings belong to arguments, which outlives the call.
        std::vector<char*> argv{const_cast<char*>(USBREFIRM_TOOL)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the child without running the test program's
        // exit handlers or flushing its copied output buffers a second time.
        _exit(127);
    }
    std::string text;
    char buffer[4096];
    // Reads to the end before waiting for the child: with more output than the terminal buffers,
    // the child would block in its write and never exit. On Linux read fails with EIO once the
    // child's side is closed, so an error ends the loop just as end of file does.
    for (ssize_t count; (count = read(master, buffer, sizeof buffer)) > 0;)
        text.append(buffer, count);
    close(master);
    waitpid(pid, nullptr, 0);
    return text;
}

TEST(ToolCommandLine, ColourOnATerminalUnlessNoColorIsSet) {
    const std::vector<std::string> check{"check", USBREFIRM_EXAMPLE_DIR};
    const std::string coloured = RunOnTerminal(check, nullptr);
    // ESC [ opens a terminal control sequence, so finding it stands for colour and its absence for
    // plain text.
    EXPECT_NE(coloured.find("\x1b["), std::string::npos) << coloured;
    // Aligned, not tab-separated.
    EXPECT_NE(coloured.find("CONDITION1  1.00-1.09"), std::string::npos) << coloured;
    const std::string plain = RunOnTerminal(check, "1");
    EXPECT_EQ(plain.find("\x1b["), std::string::npos) << plain;
    EXPECT_NE(plain.find("CONDITION1  1.00-1.09"), std::string::npos) << plain;
    // An empty NO_COLOR does not count.
    EXPECT_NE(RunOnTerminal(check, "").find("\x1b["), std::string::npos);
    // --color says otherwise: none on a terminal, or colour into a file.
    EXPECT_EQ(
        RunOnTerminal({"check", "--color=never", USBREFIRM_EXAMPLE_DIR}, nullptr).find("\x1b["),
        std::string::npos);
    const auto always = RunTool({"--color=always", "check", USBREFIRM_EXAMPLE_DIR});
    EXPECT_NE(always.out.find("\x1b["), std::string::npos) << always.out;
}

struct TableCase {
    bool terminal;
    bool colour;
    std::string expected;
};

TEST(ToolOutputTest, TablesAlignOnATerminalAndAreTabSeparatedElsewhere) {
    // The widest node, /dev/usb/lp10, has 13 characters and two spaces follow it, so the second
    // column starts after 15: NODE gets 11 spaces and /dev/usb/lp0 gets 3. With colour the heading
    // still gets 11, because escape sequences take up no columns.
    const TableCase cases[] = {
        {false, false, "NODE\tSERIAL\n/dev/usb/lp0\tSN1\n/dev/usb/lp10\tプリンタ\n"},
        {true, false, "NODE           SERIAL\n/dev/usb/lp0   SN1\n/dev/usb/lp10  プリンタ\n"},
        {true, true,
         "\x1b[1mNODE\x1b[0m           \x1b[1mSERIAL\x1b[0m\n/dev/usb/lp0   SN1\n"
         "/dev/usb/lp10  プリンタ\n"},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.expected);
        std::ostringstream out;
        std::ostringstream err;
        const packagetool::ToolOutput output(out, err, c.terminal, c.colour, false);
        packagetool::TextTable table({"NODE", "SERIAL"});
        table.AddRow({"/dev/usb/lp0", "SN1"});
        table.AddRow({"/dev/usb/lp10", "プリンタ"});
        table.Print(output);
        EXPECT_EQ(out.str(), c.expected);
    }
}

TEST(ToolOutputTest, PrintableEscapesWhatWouldDriveTheTerminal) {
    // Valid UTF-8 passes through, while control characters and bytes that form no whole character
    // become \x and two hex digits. C2 9B is valid UTF-8 but encodes the control U+009B, which a
    // terminal may take for ESC [, so it is escaped; C2 A0, the no-break space, is not. That
    // literal is split before 31m because the hex escape would swallow the digits, and the last
    // string gives its length because it would otherwise end at the NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"plain /dev/usb/lp0 プリンタ é", "plain /dev/usb/lp0 プリンタ é"},
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"line\nend\ttab\rback\x7f", "line\\x0aend\\x09tab\\x0dback\\x7f"},
        {"c1 \xc2\x9b" "31m nbsp \xc2\xa0", "c1 \\xc2\\x9b31m nbsp \xc2\xa0"},
        {"bad \xff\x83 utf8 \xe3\x81", "bad \\xff\\x83 utf8 \\xe3\\x81"},
        {std::string("nul\0", 4), "nul\\x00"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(packagetool::Printable(text), shown);
    // Table cells are shown so too.
    std::ostringstream out;
    std::ostringstream err;
    packagetool::TextTable table({"FILE"});
    // Unescaped, the tab would add a cell and the line end a row for a program that splits the
    // table at its separators.
    table.AddRow({"a\tb\nc"});
    table.Print(packagetool::ToolOutput(out, err, false, false, false));
    EXPECT_EQ(out.str(), "FILE\na\\x09b\\x0ac\n");
}

TEST(ToolOutputTest, WideCharactersTakeTwoColumns) {
    EXPECT_EQ(packagetool::DisplayWidth("abc"), 3u);
    // Four wide characters give 4 x 2 = 8 columns although they take 12 bytes in UTF-8, so neither
    // bytes nor characters can serve for alignment.
    EXPECT_EQ(packagetool::DisplayWidth("プリンタ"), 8u);
    EXPECT_EQ(packagetool::DisplayWidth("é"), 1u);
}

TEST(ToolOutputTest, ErrorsGoToStandardErrorPlainWithoutColour) {
    std::ostringstream out;
    std::ostringstream err;
    // The fourth argument, which makes the table headings bold in the cases above, is true here,
    // and the error line must still hold no escape sequence.
    packagetool::ToolOutput(out, err, true, true, false).Error("it failed");
    EXPECT_EQ(err.str(), "usbrefirm-tool: error: it failed\n");
    EXPECT_TRUE(out.str().empty());
}

TEST(VersionTextTest, ParsesAndShowsVersionsAsTheUpdaterDoes) {
    struct Case {
        const char* text;
        bool valid;
        std::uint8_t major;
        std::uint8_t minor;
    };
    // The minor part needs two digits, so 1.1 is refused rather than read as 1.01 or 1.10, and the
    // major part must fit in eight bits: 255 passes, 256 does not. The zeros beside the invalid
    // texts are never compared.
    const Case cases[] = {{"1.10", true, 1, 10},     {"0.05", true, 0, 5},
                          {"255.99", true, 255, 99}, {"1.1", false, 0, 0},
                          {"256.00", false, 0, 0},   {"1.1a", false, 0, 0},
                          {"-1.00", false, 0, 0},    {"1000.00", false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = packagetool::ParseVersion(c.text);
        // ASSERT ends the test on a mismatch, so below it parsed and c.valid agree and only a real
        // value is dereferenced.
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (!parsed) continue;
        EXPECT_EQ(parsed->major, c.major);
        EXPECT_EQ(parsed->minor, c.minor);
    }
    // Each hex digit is shown as a decimal digit, the upper byte before the point: 0x0123 splits
    // into 01 and 23 and gives 1.23. The major part loses its leading zero, the minor part keeps
    // both digits, as in 0.05.
    EXPECT_EQ(FormatVersionNumber(0x0123), "1.23");
    EXPECT_EQ(FormatVersionNumber(0x1234), "12.34");
    EXPECT_EQ(FormatVersionNumber(0x0005), "0.05");
    EXPECT_EQ(packagetool::BoundText(0x0199), "0x0199 (1.99)");
}

}  // namespace
