// SPDX-License-Identifier: MIT
// usbrefirm-tool check: the example package is clean; each broken package
// written here gives each of its problems once, at its file and line, with
// the right exit status, and --json carries the same findings as the text.

#include <gtest/gtest.h>
#include <iconv.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "tests/support/PackageScratch.h"
#include "tests/tools/ToolRun.h"
#include "tools/FirmwareBuilder.h"
#include "tools/packagetool/Findings.h"

namespace {

using tooltest::RunTool;

// Runs the tool's check command on package folders and compares its exit status, JSON report and
// text output with what is expected. The table kBrokenCases drives most of it: a case edits a
// fresh, sound Package, which is written to a scratch folder and checked three times, with --json,
// with -v and plain. The JSON findings are held against the table and the text against the JSON,
// so a wrong finding shows in the first comparison and a wrong rendering in the second. The edit
// must come before the writing, and line numbers are looked up in the edited lines. The tests
// after the table cover the man page, the example package, control characters and folders that
// hold no package.
constexpr int kClean = 0;
constexpr int kWarnings = 1;
constexpr int kErrors = 2;

// Messages the runs use; 9, 11, 14 and 20 take the one %s.
const int kMessageNumbers[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22};

// GoodIniLines puts a %s into these messages, and the unedited package must give no finding, so a
// number added here changes what counts as a sound package.
bool IsFormat(int number) { return number == 9 || number == 11 || number == 14 || number == 20; }

// The lines of a package without problems. The ranges 0x0100-0x0109 and 0x0110-0x0199 do not
// overlap, and their firmware, 1.10 and 2.00, lies above them, so neither a downgrade nor a
// repeated offer is reported. Cases find these lines by their exact text: changing one here means
// changing the cases that replace it.
std::vector<std::string> GoodIniLines() {
    std::vector<std::string> lines{"[CONFIG]",
                                   "TITLE=Tool test",
                                   "JAPANESE_EULA=eula_jp.txt",
                                   "ENGLISH_EULA=eula_en.txt",
                                   "MODEL=TM-1",
                                   "GUILEVEL=-1",
                                   "EULA=0",
                                   "MULTIPLE=0",
                                   "RFM_TIME=0",
                                   "CONDITION_NUM=2",
                                   "[TM-1]",
                                   "VID=0x1A2B",
                                   "PID=0x3C4D",
                                   "DRIVER_NAME=usblp",
                                   "VERSIONCHECK=1",
                                   "[CONDITION1]",
                                   "LOWERVERSION=0x0100",
                                   "UPPERVERSION=0x0109",
                                   "FILE_NUM=1",
                                   "RFM=fw_a.bin",
                                   "[CONDITION2]",
                                   "LOWERVERSION=0x0110",
                                   "UPPERVERSION=0x0199",
                                   "FILE_NUM=1",
                                   "RFM=fw_b.bin",
                                   "[ERRSCRIPT]"};
    // The messages belong to [ERRSCRIPT] only because that section stands last in the list above;
    // a section added after it would take them over.
    for (const int n : kMessageNumbers) {
        const std::string text = IsFormat(n) ? " %s" : "";
        // For 9 this gives "ERR9_JP=メッセージ9 %s" and "ERR9_EN=Message 9 %s"; for 5 it gives
        // "ERR5_JP=メッセージ5" with nothing after the number.
        lines.push_back("ERR" + std::to_string(n) + "_JP=メッセージ" + std::to_string(n) + text);
        lines.push_back("ERR" + std::to_string(n) + "_EN=Message " + std::to_string(n) + text);
    }
    return lines;
}

// A firmware file whose header declares 64 data bytes. The extra bytes are added once the header
// is built, so the header knows nothing of them and the file contradicts it.
std::string FirmwareBytes(std::uint8_t major, std::uint8_t minor, const char* signature = "!PGM",
                          long extraBytes = 0) {
    tools::FirmwareFields fields;
    fields.signature = signature;
    fields.major = major;
    fields.minor = minor;
    fields.dataLength = 64;
    auto image = tools::BuildFirmwareImage(fields, tools::PatternData(fields.dataLength));
    // The sum is made in long so that a negative extraBytes would shorten the image. The plain
    // image has 192 bytes; 3 extra make the 195 that the case of the overlong file expects.
    image.resize(static_cast<std::size_t>(static_cast<long>(image.size()) + extraBytes), 0xEE);
    return std::string(image.begin(), image.end());
}

// UTF-8 text in CP932, as a Japanese Windows system saves it.
std::string ToCp932(const std::string& text) {
    iconv_t converter = iconv_open("CP932", "UTF-8");
    // Room enough for any input: a character takes at least one byte in UTF-8 and at most two in
    // CP932. "メッセージ" goes from 15 bytes to 10.
    std::string out(text.size() * 2, '\0');
    // iconv takes a pointer to non-const text although it only reads the input; the cast leaves
    // the caller's string unchanged.
    char* input = const_cast<char*>(text.data());
    std::size_t inputLeft = text.size();
    char* output = out.data();
    std::size_t outputLeft = out.size();
    iconv(converter, &input, &inputLeft, &output, &outputLeft);
    iconv_close(converter);
    // iconv lowers outputLeft by what it writes, so the difference is the length of the converted
    // text, and the unused zero bytes are cut off.
    out.resize(out.size() - outputLeft);
    return out;
}

// A package in a scratch folder: Refirm.ini as lines, and its other files.
struct Package {
    // One entry for one line of the file, without its line end, so an index plus one is the line
    // number the tool should report.
    std::vector<std::string> lines = GoodIniLines();
    bool iniInCp932 = false;
    std::string folder;    // a subfolder of the scratch folder to hold it
    bool openable = true;  // false: the tool is given a folder that does not exist
    // Keyed by the path inside the package folder; a key may name a subfolder, as "sub/fw_b.bin"
    // does in one case.
    std::map<std::string, std::string> files{
        {"fw_a.bin", FirmwareBytes(1, 10)},
        {"fw_b.bin", FirmwareBytes(2, 0)},
        {"eula_jp.txt", "使用許諾契約\r\n本ソフトウェアは...\r\n"},
        {"eula_en.txt", "LICENCE AGREEMENT\r\nThis software...\r\n"},
    };

    // Replaces the line that is exactly from; an empty to removes it, a to
    // with "\n" in it becomes several lines.
    void Replace(const std::string& from, const std::string& to) {
        // Takes the first line that matches in full. "FILE_NUM=1" stands in both condition
        // sections, so replacing it by its text would change [CONDITION1]'s line.
        const auto at = std::find(lines.begin(), lines.end(), from);
        // The assertion leaves this method before the end iterator could be used. It does not stop
        // the caller: the test goes on with the line unedited and is already marked as failed.
        ASSERT_NE(at, lines.end()) << from;
        if (to.empty()) {
            // The lines below move up by one, which is why LineOf is asked only after the edit.
            lines.erase(at);
            return;
        }
        *at = to;
    }
    std::string Ini() const {
        std::string text;
        // Lines end in CR LF, the last one too, as in a file saved on Windows.
        for (const std::string& line : lines) text += line + "\r\n";
        return text;
    }
    // The line number (from 1) of the first line starting with prefix; 0 for
    // ""; "#N" is line N of another file.
    std::size_t LineOf(const std::string& prefix) const {
        // Zero means that the finding has no line, which the JSON report writes as null.
        if (prefix.empty()) return 0;
        if (prefix.starts_with('#')) return std::stoul(prefix.substr(1));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].starts_with(prefix)) return i + 1;
        }
        ADD_FAILURE() << "no line starts with " << prefix;
        return 0;
    }
    void WriteTo(const packagetest::ScratchDir& dir) const {
        // Nothing is written, so the path that Folder returns for this package does not exist when
        // the tool is run.
        if (!openable) return;
        const std::string prefix = folder.empty() ? "" : folder + "/";
        dir.Write(prefix + "Refirm.ini", iniInCp932 ? ToCp932(Ini()) : Ini());
        // These go out byte for byte; iniInCp932 changes the encoding of Refirm.ini alone.
        for (const auto& [name, bytes] : files) dir.Write(prefix + name, bytes);
    }
    // The package folder to give the tool.
    std::string Folder(const packagetest::ScratchDir& dir) const {
        if (!openable) return (dir.Path() / "no-such-folder").string();
        return folder.empty() ? dir.Path().string() : (dir.Path() / folder).string();
    }
};

// A finding that the JSON report must hold exactly once. The severity, code, file and line must be
// equal, while the message need only contain the given part.
struct Expected {
    std::string severity;
    std::string code;
    std::string file;       // kFolder: the package folder as given
    std::string lineStart;  // Refirm.ini's line that starts so; "" none; "#N" line N
    std::string says;       // part of the message
};

// One row of the table. The edit gets a sound package of its own, so cases do not affect each
// other.
struct BrokenCase {
    const char* name;
    std::function<void(Package&)> edit;
    std::vector<Expected> expected;  // every warning and error, and some notes
    // Follows the worst finding of the case: kErrors with an error, kWarnings with warnings but no
    // error, kClean with notes or nothing.
    int status;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name instead
// of its raw bytes.
std::ostream& operator<<(std::ostream& out, const BrokenCase& c) { return out << c.name; }

const std::string kIni = "Refirm.ini";
// The scratch folder's path is known only when the test runs, so the table holds this text and the
// test swaps it for the path it gave the tool.
const std::string kFolder = "(the package folder)";

// "file:line: severity: message" as the text output writes a finding.
std::string TextLine(const nlohmann::json& finding) {
    std::string place = finding["file"].get<std::string>();
    if (!finding["line"].is_null()) place += ":" + std::to_string(finding["line"].get<int>());
    return place + ": " + finding["severity"].get<std::string>() + ": " +
           finding["message"].get<std::string>();
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (const char c : bytes) {
        // Two digits and the closing zero that snprintf writes.
        char digits[3];
        // Where char is signed, the byte 0x83 would widen to a negative int and print as ffffff83,
        // cut to "ff" by the buffer. The cast makes it "83".
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        hex += digits;
    }
    return hex;
}

// A folder name from an archive made on a Japanese Windows system: "パッケージ" in CP932.
const std::string kCp932Folder =
    "\x83p\x83"
    "b\x83P\x81[\x83W";

// The fixture adds only the comparison of text output; the package and the scratch folder are made
// in the test body.
class BrokenPackage : public ::testing::TestWithParam<BrokenCase> {
protected:
    // The lines of standard output that carry findings, as many as expected.
    static void ExpectTextFindings(const std::string& out, const std::vector<std::string>& wanted) {
        // The findings must come first and in order, and whatever follows them must start with an
        // empty line. An unexpected extra finding would stand where that empty line belongs. The
        // size is asserted first to keep the index within the lines.
        const auto lines = tooltest::Lines(out);
        ASSERT_GE(lines.size(), wanted.size()) << out;
        for (std::size_t i = 0; i < wanted.size(); ++i) EXPECT_EQ(lines[i], wanted[i]);
        if (lines.size() > wanted.size()) {
            EXPECT_EQ(lines[wanted.size()], "") << out;
        }
    }
};

TEST_P(BrokenPackage, NamesEachProblemOnceAtItsPlaceWithItsCode) {
    const BrokenCase& c = GetParam();
    Package package;
    c.edit(package);
    packagetest::ScratchDir dir;
    package.WriteTo(dir);
    const std::string folder = package.Folder(dir);

    const auto json = RunTool({"check", "--json", folder});
    EXPECT_EQ(json.status, c.status) << json.out << json.err;
    // Parsing throws on anything that is not JSON, which fails the test, so with --json standard
    // output must hold the report alone, even for a folder that cannot be opened.
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["format"], 1);
    EXPECT_EQ(report["status"], c.status);
    // The folder's exact bytes, valid JSON whatever they are.
    const std::string shown =
        package.openable ? std::filesystem::canonical(folder).string() : folder;
    // A JSON string must be valid Unicode, which the CP932 folder name is not as UTF-8. Only for
    // that case does the report need the path's bytes as well.
    EXPECT_EQ(report.contains("packageBytes"), package.folder == kCp932Folder);
    if (report.contains("packageBytes")) {
        EXPECT_EQ(report["packageBytes"], Hex(shown));
        // Once the bytes are given separately, the readable name must differ from the real path,
        // because it cannot carry those bytes unchanged.
        EXPECT_NE(shown, report["package"].get<std::string>());
    } else {
        EXPECT_EQ(report["package"], shown);
    }
    const auto& findings = report["findings"];
    // The man page test walks the same list, so a code that passes here is also one that the
    // manual has to explain.
    const auto codes = packagetool::AllCodeNames();
    std::size_t problems = 0;
    for (const auto& finding : findings) {
        // The comparison adds 1 for a warning or an error and 0 for a note.
        problems += finding["severity"] != "note";
        EXPECT_NE(std::find(codes.begin(), codes.end(), finding["code"].get<std::string>()),
                  codes.end())
            << finding;
    }
    std::size_t expectedProblems = 0;
    for (const Expected& expected : c.expected) {
        SCOPED_TRACE(expected.says);
        expectedProblems += expected.severity != "note";
        const std::size_t line = package.LineOf(expected.lineStart);
        const std::string file = expected.file == kFolder ? folder : expected.file;
        // Exactly one match is wanted: 0 means that the problem was missed or misplaced, 2 that it
        // was reported twice.
        const auto matches = std::count_if(findings.begin(), findings.end(), [&](const auto& f) {
            return f["severity"] == expected.severity && f["code"] == expected.code &&
                   f["file"] == file && (line == 0 ? f["line"].is_null() : f["line"] == line) &&
                   f["message"].template get<std::string>().find(expected.says) !=
                       std::string::npos;
        });
        EXPECT_EQ(matches, 1) << report.dump(2);
    }
    // With a match for each expected finding, equal totals leave no room for an unlisted warning
    // or error. The case "version check off" lists a warning and a note, so its total is 1. An
    // unlisted note does not fail a case.
    EXPECT_EQ(problems, expectedProblems) << report.dump(2);

    // The text output carries the same findings in the same order: the notes
    // only with -v. A check that cannot start says why on standard error.
    const auto verbose = RunTool({"check", "-v", folder});
    const auto quiet = RunTool({"check", folder});
    EXPECT_EQ(verbose.status, c.status);
    EXPECT_EQ(quiet.status, c.status);
    if (!package.openable) {
        EXPECT_EQ(quiet.out, "");
        EXPECT_NE(quiet.err.find(findings[0]["message"].get<std::string>()), std::string::npos)
            << quiet.err;
        // Without a package there are no finding lines to compare; the message has been looked for
        // on standard error instead.
        return;
    }
    std::vector<std::string> all;
    std::vector<std::string> problemLines;
    for (const auto& finding : findings) {
        all.push_back(TextLine(finding));
        // Keeps the report's order, so the plain run is expected to print the -v lines with the
        // notes left out.
        if (finding["severity"] != "note") problemLines.push_back(all.back());
    }
    ExpectTextFindings(verbose.out, all);
    ExpectTextFindings(quiet.out, problemLines);
}

// The firmware file the image became, as a firmware file again.
std::string PackedTwice() {
    // The inner image, version 1.50 with 64 data bytes, becomes the data of the outer one. The
    // outer version 2.00 stays above the condition's range, so the inner header is the only thing
    // to report.
    const auto inner = tools::BuildFirmwareImage(1, 50, tools::PatternData(64));
    const auto outer = tools::BuildFirmwareImage(2, 0, inner);
    return std::string(outer.begin(), outer.end());
}

// In a row stand the name, the edit, the expected findings and the exit status. A new row must
// list each warning and error that its edit causes, side effects included, because the totals are
// compared. The line starts are looked up in the edited package.
const BrokenCase kBrokenCases[] = {
    {"clean", [](Package&) {}, {}, kClean},
    {"title missing",
     [](Package& p) { p.Replace("TITLE=Tool test", ""); },
     {{"error", "missing-key", kIni, "[CONFIG]", "TITLE is missing"}},
     kErrors},
    {"model empty",
     [](Package& p) { p.Replace("MODEL=TM-1", "MODEL= "); },
     {{"error", "empty-value", kIni, "MODEL=", "MODEL is empty"}},
     kErrors},
    {"vendor id too short",
     [](Package& p) { p.Replace("VID=0x1A2B", "VID=0x1A2"); },
     {{"error", "unusable-vid", kIni, "VID=", "not six characters"}},
     kErrors},
    {"product id not hexadecimal",
     [](Package& p) { p.Replace("PID=0x3C4D", "PID=0x3G4D"); },
     {{"error", "unusable-pid", kIni, "PID=", "not four hexadecimal digits"}},
     kErrors},
    {"driver name missing",
     [](Package& p) { p.Replace("DRIVER_NAME=usblp", ""); },
     {{"error", "missing-key", kIni, "[TM-1]", "DRIVER_NAME is missing"}},
     kErrors},
    {"no conditions",
     [](Package& p) { p.Replace("CONDITION_NUM=2", "CONDITION_NUM=0"); },
     {{"error", "no-conditions", kIni, "CONDITION_NUM=", "printer search fails"}},
     kErrors},
    {"condition section missing",
     [](Package& p) { p.Replace("CONDITION_NUM=2", "CONDITION_NUM=3"); },
     {{"error", "missing-condition", kIni, "CONDITION_NUM=", "[CONDITION3] is missing"}},
     kErrors},
    {"section past CONDITION_NUM",
     [](Package& p) { p.Replace("CONDITION_NUM=2", "CONDITION_NUM=1"); },
     {{"warning", "unread-condition", kIni, "[CONDITION2]", "never read"}},
     kWarnings},
    {"number with words",
     [](Package& p) { p.Replace("RFM_TIME=0", "RFM_TIME=two"); },
     {{"warning", "not-a-number", kIni, "RFM_TIME=", "reads it as 0"}},
     kWarnings},
    {"number beyond 32 bits",
     [](Package& p) { p.Replace("RFM_TIME=0", "RFM_TIME=99999999999"); },
     {{"warning", "number-out-of-range", kIni,
       "RFM_TIME=", "beyond the 32-bit range: the updater reads it as 2147483647"}},
     kWarnings},
    {"bound of five characters",
     [](Package& p) { p.Replace("LOWERVERSION=0x0110", "LOWERVERSION=0x110"); },
     {{"warning", "unusable-bound", kIni, "LOWERVERSION=0x110", "reads 0x0000"}},
     kWarnings},
    {"lower above upper",
     [](Package& p) { p.Replace("LOWERVERSION=0x0110", "LOWERVERSION=0x0200"); },
     {{"error", "empty-range", kIni, "[CONDITION2]", "is above UPPERVERSION"}},
     kErrors},
    {"range covered by an earlier one (its missing file is never used)",
     [](Package& p) {
         // The new range 0x0102-0x0105 lies wholly inside [CONDITION1]'s 0x0100-0x0109, so no
         // printer version reaches [CONDITION2].
         p.Replace("LOWERVERSION=0x0110", "LOWERVERSION=0x0102");
         p.Replace("UPPERVERSION=0x0199", "UPPERVERSION=0x0105");
         // Had the tool looked for the file of a condition that is never reached, a second finding
         // would appear and break the total of one.
         p.files.erase("fw_b.bin");
     },
     {{"warning", "shadowed-condition", kIni, "[CONDITION2]",
       "held by an earlier condition ([CONDITION1])"}},
     kWarnings},
    {"version check off",
     [](Package& p) { p.Replace("VERSIONCHECK=1", "VERSIONCHECK=0"); },
     {{"warning", "unreachable-condition", kIni, "[CONDITION2]", "VERSIONCHECK is 0"},
      {"note", "every-printer-updated", kIni, "RFM=fw_a.bin", "every printer receives fw_a.bin"}},
     kWarnings},
    {"firmware file missing",
     [](Package& p) { p.files.erase("fw_b.bin"); },
     {{"error", "missing-firmware", kIni, "RFM=fw_b.bin", "is not in the package"}},
     kErrors},
    {"firmware with a wrong signature",
     [](Package& p) { p.files["fw_b.bin"] = FirmwareBytes(2, 0, "!PGN"); },
     {{"error", "invalid-firmware", kIni, "RFM=fw_b.bin", "bytes 1-4 are \"!PGN\""}},
     kErrors},
    {"firmware longer than its header says",
     [](Package& p) { p.files["fw_b.bin"] = FirmwareBytes(2, 0, "!PGM", 3); },
     {{"error", "invalid-firmware", kIni, "RFM=fw_b.bin", "must have 192 bytes, but it has 195"}},
     kErrors},
    {"firmware packed twice",
     [](Package& p) { p.files["fw_b.bin"] = PackedTwice(); },
     {{"warning", "nested-header", kIni, "RFM=fw_b.bin",
       "fw_b.bin: its data begins with a firmware header of its own (version 1.50, 64 data "
       "bytes)"}},
     kWarnings},
    {"firmware inside its own range",
     [](Package& p) { p.files["fw_b.bin"] = FirmwareBytes(1, 50); },
     {{"warning", "firmware-in-range", kIni, "RFM=fw_b.bin", "offered the same version again"}},
     kWarnings},
    {"firmware below its range",
     [](Package& p) { p.files["fw_b.bin"] = FirmwareBytes(1, 0); },
     {{"warning", "downgrade", kIni, "RFM=fw_b.bin", "downgraded"}},
     kWarnings},
    {"FILE_NUM above the names in RFM",
     [](Package& p) {
         // The line above RFM is the condition's FILE_NUM.
         p.lines[p.LineOf("RFM=fw_b.bin") - 2] = "FILE_NUM=3";
         p.Replace("RFM=fw_b.bin", "RFM=fw_b.bin, fw_c.bin");
         p.files["fw_c.bin"] = FirmwareBytes(2, 10);
     },
     {{"warning", "file-num-above-list", kIni, "RFM=fw_b.bin", "FILE_NUM is 3 but"}},
     kWarnings},
    {"a list in RFM with FILE_NUM 1",
     [](Package& p) {
         p.Replace("RFM=fw_b.bin", "RFM=fw_b.bin,fw_c.bin");
         // The second file exists, so the list itself is the only error; FILE_NUM keeps its value
         // of 1.
         p.files["fw_c.bin"] = FirmwareBytes(2, 10);
     },
     {{"error", "single-file-list", kIni, "RFM=fw_b.bin", "is a list, but FILE_NUM is 1"}},
     kErrors},
    {"RFM empty",
     [](Package& p) { p.Replace("RFM=fw_b.bin", "RFM= "); },
     {{"error", "empty-value", kIni, "RFM= ", "RFM is empty"}},
     kErrors},
    {"backslash and letter case fixed as the updater does",
     [](Package& p) {
         p.Replace("RFM=fw_b.bin", "RFM=Sub\\FW_B.BIN");
         // The copy has to be taken before the next line removes the original.
         p.files["sub/fw_b.bin"] = p.files["fw_b.bin"];
         p.files.erase("fw_b.bin");
     },
     {{"note", "name-fixed", kIni, "RFM=Sub", "found as sub/fw_b.bin"}},
     kClean},
    {"licence missing while it is shown",
     [](Package& p) {
         // Both keys are changed to have the licence shown. With the values of GoodIniLines a
         // missing licence is only a warning, as the next case expects.
         p.Replace("GUILEVEL=-1", "GUILEVEL=0");
         p.Replace("EULA=0", "EULA=1");
         p.files.erase("eula_jp.txt");
     },
     {{"error", "missing-licence", kIni, "JAPANESE_EULA=", "stops at the licence"}},
     kErrors},
    {"licence missing while it is not shown",
     [](Package& p) { p.files.erase("eula_en.txt"); },
     {{"warning", "missing-licence", kIni, "ENGLISH_EULA=", "not shown as the package stands"}},
     kWarnings},
    {"English licence with a byte Windows-1252 lacks",
     [](Package& p) { p.files["eula_en.txt"] = "Licence\r\nfee \x81 none\r\n"; },
     {{"warning", "undecodable-text", "eula_en.txt", "#2", "not valid Windows-1252"},
      {"note", "encoding", "eula_en.txt", "", "read as Windows-1252"}},
     kWarnings},
    {"Japanese licence with bytes CP932 lacks",
     [](Package& p) {
         p.files["eula_jp.txt"] =
             "Licence\r\nA\x85\x40"
             "B\r\n";
     },
     {{"warning", "undecodable-text", "eula_jp.txt", "#2", "not valid CP932"},
      {"note", "encoding", "eula_jp.txt", "", "read as CP932"}},
     kWarnings},
    {"Refirm.ini saved in CP932 reads right in both languages",
     [](Package& p) { p.iniInCp932 = true; },
     {{"note", "encoding", kIni, "", "read as CP932 on Japanese systems and as Windows-1252"}},
     kClean},
    {"message missing in one language",
     [](Package& p) { p.Replace("ERR5_JP=メッセージ5", ""); },
     {{"warning", "missing-message", kIni, "[ERRSCRIPT]", "ERR5_JP is missing"}},
     kWarnings},
    {"format message without its %s",
     [](Package& p) { p.Replace("ERR14_EN=Message 14 %s", "ERR14_EN=Printers"); },
     {{"warning", "message-argument", kIni, "ERR14_EN=", "carries 0"}},
     kWarnings},
    {"format message with two %s",
     [](Package& p) { p.Replace("ERR9_JP=メッセージ9 %s", "ERR9_JP=%s %s"); },
     {{"warning", "message-argument", kIni, "ERR9_JP=", "carries 2"}},
     kWarnings},
    {"literal percent sign beside the %s",
     [](Package& p) { p.Replace("ERR11_EN=Message 11 %s", "ERR11_EN=100%% done: %s"); },
     {},
     kClean},
    {"folder name in CP932", [](Package& p) { p.folder = kCp932Folder; }, {}, kClean},
    {"folder that cannot be opened",
     [](Package& p) { p.openable = false; },
     {{"error", "cannot-open-package", kFolder, "", "cannot open the package folder"}},
     kErrors},
};

INSTANTIATE_TEST_SUITE_P(Cases, BrokenPackage, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs them to be unique. "format message with two %s"
                             // becomes "format_message_with_two__s", so two cases must not differ
                             // in punctuation alone.
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

TEST(CheckTool, ManPageExplainsEveryFindingCode) {
    const std::string page = tooltest::ReadWhole(USBREFIRM_MAN_PAGE);
    for (const std::string_view code : packagetool::AllCodeNames()) {
        std::string escaped;  // as groff writes a hyphen
        // The code missing-key is looked for as "missing\-key".
        for (const char c : code) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        // The macro before the code and the line end after it make the match exact: a code that
        // merely begins a longer one is not taken as explained.
        EXPECT_NE(page.find(".B " + escaped + "\n"), std::string::npos) << code;
    }
}

TEST(CheckTool, ExamplePackageIsClean) {
    const auto result = RunTool({"check", USBREFIRM_EXAMPLE_DIR});
    EXPECT_EQ(result.status, kClean) << result.out << result.err;
    EXPECT_NE(result.out.find("no problems"), std::string::npos) << result.out;
    // Into a file the output has no colour.
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
}

TEST(CheckTool, MissingRefirmIniIsAnError) {
    // The scratch folder stays empty, so it can be opened but holds no Refirm.ini. That must give
    // one error and no others that follow from it.
    packagetest::ScratchDir dir;
    const auto result = RunTool({"check", "--json", dir.Path().string()});
    EXPECT_EQ(result.status, kErrors);
    const auto report = nlohmann::json::parse(result.out);
    ASSERT_EQ(report["findings"].size(), 1u);
    EXPECT_EQ(report["findings"][0]["file"], "Refirm.ini");
    EXPECT_EQ(report["findings"][0]["severity"], "error");
}

TEST(CheckTool, JsonListsTheFirmwareFiles) {
    const auto result = RunTool({"check", "--json", USBREFIRM_EXAMPLE_DIR});
    const auto report = nlohmann::json::parse(result.out);
    // Asserted, not just expected, because the lines below index both entries.
    ASSERT_EQ(report["firmware"].size(), 2u);
    EXPECT_EQ(report["firmware"][0]["file"], "fw/p100_v110.bin");
    EXPECT_EQ(report["firmware"][0]["version"], "1.10");
    EXPECT_EQ(report["firmware"][1]["version"], "2.00");
    EXPECT_EQ(report["firmware"][1]["versions"], "1.10-1.99");
}

// A file name with an escape sequence and a line end in it is shown, not
// obeyed: the text report carries it escaped on one line, the JSON exactly.
TEST(CheckTool, ControlCharactersOfThePackageAreShownEscaped) {
    // The name set below holds the escape character and U+009B, a control character that terminals
    // may take for the start of a sequence by itself. Its literal is split so that the digits 31
    // are not read into the \x9b escape.
    Package package;
    package.Replace("RFM=fw_b.bin", "RFM=fw_\x1b[2J\xc2\x9b" "31m.bin");
    packagetest::ScratchDir dir;
    package.WriteTo(dir);
    // With colour off the tool has no escape sequences of its own to print, so any found in the
    // output came from the file name.
    const auto text = RunTool({"check", "--color=never", package.Folder(dir)});
    EXPECT_EQ(text.status, kErrors);
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find('\x9b'), std::string::npos) << text.out;
    // The doubled backslashes stand for single ones: the report spells the byte out as the four
    // characters \x1b.
    EXPECT_NE(text.out.find("fw_\\x1b[2J\\xc2\\x9b31m.bin"), std::string::npos) << text.out;
    const auto json = nlohmann::json::parse(RunTool({"check", "--json", package.Folder(dir)}).out);
    bool named = false;
    for (const auto& finding : json["findings"]) {
        // Parsing undoes JSON's own escapes, so the message must again hold the real escape
        // character. One finding that names the file is enough.
        named |= finding["message"].get<std::string>().find("fw_\x1b[2J") != std::string::npos;
    }
    EXPECT_TRUE(named) << json.dump();
}

TEST(CheckTool, FolderThatCannotBeEnteredGoesToStandardError) {
    // Without --json the reason goes to standard error, and standard output stays empty for a
    // program that reads it.
    const auto result = RunTool({"check", "/nonexistent/package"});
    EXPECT_EQ(result.status, kErrors);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("/nonexistent/package"), std::string::npos);
}

}  // namespace
