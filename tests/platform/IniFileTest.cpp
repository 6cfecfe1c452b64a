// SPDX-License-Identifier: MIT
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "tests/support/PackageScratch.h"

namespace {

// Checks the reading of INI files: which section and key match, how values are cut, turned into
// numbers and decoded, and when a changed file is parsed again. This sample, with its repeated
// names, stray spaces and mixed line ends, feeds the string lookups, once as a file and once from
// memory, and the table of line numbers. The other tests write small texts of their own and read
// them back. A value that can't be found reads as an empty string or as 0.
constexpr char kSample[] =
    "; written by a package maker\r\n"
    "[CONFIG]\r\n"
    "TITLE=  Firmware Update  \r\n"
    "title=second title is ignored\r\n"
    "  Model = PX-1 \r\n"
    ";GUILEVEL=5\r\n"
    "GUILEVEL=-1\r\n"
    "EMPTY=\r\n"
    "EQUALS=a=b=c\r\n"
    "no equals sign here\r\n"
    "[ errscript ]\n"
    "ERR2_EN= No printer. \n"
    "[condition1]\r\n"
    "RFM=fw\\v110.bin\r\n"
    "[CONFIG]\r\n"
    "MULTIPLE=1\r\n"
    "TITLE=third title is ignored\r\n";

// One lookup in kSample. An empty expected value stands both for a key written without a value,
// such as EMPTY, and for one that is not there: the reader returns the same for both.
struct StringCase {
    const char* section;
    const char* key;
    const char* expected;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the type's namespace.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const StringCase& testCase, std::ostream* out) {
    *out << '[' << testCase.section << "] " << testCase.key;
}

class IniStringTest : public testing::TestWithParam<StringCase> {
protected:
    packagetest::ScratchDir m_scratch;
};

// Spaces around a section or key name don't count, but those in a value do: "  Model = PX-1 "
// gives " PX-1 " for MODEL. The carriage return of a Windows line end is not part of the value.
TEST_P(IniStringTest, ReadsTheValueAsWritten) {
    const StringCase& testCase = GetParam();
    const std::string path = m_scratch.Write("Refirm.ini", kSample).string();
    EXPECT_EQ(platform::ReadProfileString(path, testCase.section, testCase.key), testCase.expected);
}

// Bytes held in memory go through the same parser as a file.
TEST_P(IniStringTest, ReadsTheSameValueFromBytesInMemory) {
    const StringCase& testCase = GetParam();
    const platform::MemoryProfile profile(kSample);
    EXPECT_EQ(profile.ReadString(testCase.section, testCase.key), testCase.expected);
}

// The first of several equal keys wins, even across a repeated section, and a value begins after
// the first equals sign, so EQUALS gives a=b=c. A line starting with a semicolon gives no key
// under either spelling: GUILEVEL is -1, not 5, and ;GUILEVEL finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Lookups, IniStringTest,
    testing::Values(StringCase{"CONFIG", "TITLE", "  Firmware Update  "},
                    StringCase{"config", "title", "  Firmware Update  "},
                    StringCase{"CONFIG", "MODEL", " PX-1 "}, StringCase{"CONFIG", "GUILEVEL", "-1"},
                    StringCase{"CONFIG", "EMPTY", ""}, StringCase{"CONFIG", "EQUALS", "a=b=c"},
                    StringCase{"CONFIG", "MULTIPLE", "1"},  // a repeated section adds keys
                    StringCase{"CONFIG", "ERR2_EN", ""},    // key of another section
                    StringCase{"ERRSCRIPT", "ERR2_EN", " No printer. "},
                    StringCase{"CONDITION1", "RFM", "fw\\v110.bin"},
                    StringCase{"CONDITION2", "RFM", ""}, StringCase{"CONFIG", ";GUILEVEL", ""},
                    StringCase{"CONFIG", "no equals sign here", ""}));

// Lines are counted from 1, and 0 means that the section or key was not found.
struct LocationCase {
    const char* section;
    const char* key;
    std::size_t sectionLine;
    std::size_t keyLine;
};

// Where the value ReadProfileString returns is written: the tools point
// package makers at that line.
TEST(IniLocationTest, GivesTheLinesOfTheSectionAndOfTheValueTaken) {
    packagetest::ScratchDir scratch;
    const std::string path = scratch.Write("Refirm.ini", kSample).string();
    // These numbers count the lines of kSample, so a line added or removed there shifts them.
    const LocationCase cases[] = {
        {"CONFIG", "TITLE", 2, 3},  // the first of two TITLE lines
        {"config", "model", 2, 5},        {"CONFIG", "GUILEVEL", 2, 7},
        {"CONFIG", "MULTIPLE", 2, 16},  // found in the repeated section
        {"ERRSCRIPT", "ERR2_EN", 11, 12}, {"CONFIG", "ERR2_EN", 2, 0},
        {"CONDITION2", "RFM", 0, 0},      {"CONDITION1", "RFM", 13, 14},
    };
    for (const LocationCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.key);
        const platform::ProfileLocation location =
            platform::LocateProfileKey(path, c.section, c.key);
        EXPECT_EQ(location.sectionLine, c.sectionLine);
        EXPECT_EQ(location.keyLine, c.keyLine);
    }
    // A file that does not exist answers like a section that does not exist.
    EXPECT_EQ(platform::LocateProfileKey(path + ".missing", "CONFIG", "TITLE").sectionLine, 0u);
}

struct IntCase {
    const char* value;
    std::int32_t expected;
};

// The quotes make blanks and an empty value visible in the name of a failing case.
void PrintTo(const IntCase& testCase, std::ostream* out) { *out << '"' << testCase.value << '"'; }

class IniIntTest : public testing::TestWithParam<IntCase> {
protected:
    packagetest::ScratchDir m_scratch;
};

// Blanks and tabs are skipped, then a sign may follow, and digits are read up to the first other
// character. The sign must touch its digits: "- 1" gives 0. So does "0x10", where reading stops at
// the x.
TEST_P(IniIntTest, ReadsTheLeadingSignedDecimalNumber) {
    const IntCase& testCase = GetParam();
    // The text is made a std::string first, because two plain character pointers can't be added.
    const std::string path =
        m_scratch.Write("Refirm.ini", std::string("[CONFIG]\nN=") + testCase.value + "\n").string();
    EXPECT_EQ(platform::ReadProfileInt(path, "CONFIG", "N"), testCase.expected);
    const platform::MemoryProfile profile(std::string("[CONFIG]\nN=") + testCase.value + "\n");
    EXPECT_EQ(profile.ReadInt("CONFIG", "N"), testCase.expected);
}

// Numbers out of range stop at the nearest limit instead of wrapping: 2147483648 gives 2147483647.
// The lowest value is written as a subtraction because 2147483648 does not fit an int before the
// minus is applied.
INSTANTIATE_TEST_SUITE_P(Values, IniIntTest,
                         testing::Values(IntCase{"5", 5}, IntCase{"-1", -1}, IntCase{"+7", 7},
                                         IntCase{" \t 12", 12}, IntCase{"30 seconds", 30},
                                         IntCase{"12abc", 12}, IntCase{"abc", 0}, IntCase{"", 0},
                                         IntCase{"-", 0}, IntCase{"- 1", 0}, IntCase{"0x10", 0},
                                         IntCase{"2147483647", 2147483647},
                                         IntCase{"-2147483648", -2147483647 - 1},
                                         IntCase{"2147483648", 2147483647},
                                         IntCase{"99999999999999999999999", 2147483647},
                                         IntCase{"-99999999999999999999999", -2147483647 - 1}));

// A value holds at most 1023 bytes, and a cut that would fall inside a UTF-8 character moves back
// to that character's start.
TEST(IniLengthTest, LongValuesAreCutWithoutSplittingACharacter) {
    const packagetest::ScratchDir scratch;
    struct Case {
        const char* name;
        std::string value;
        std::string expected;
    };
    const std::string kana = "\xE3\x81\x82";  // あ, three bytes
    std::string kanaRun;
    // 400 characters of three bytes make 1200 bytes, enough to pass the limit.
    for (int i = 0; i < 400; ++i) {
        kanaRun += kana;
    }
    // The length 7 in the last row keeps the bytes behind the NUL, which a plain literal would
    // lose before the reader saw them.
    const Case cases[] = {
        {"1023 bytes kept", std::string(1023, 'a'), std::string(1023, 'a')},
        {"1500 bytes cut", std::string(1500, 'b'), std::string(1023, 'b')},
        // 1022 ASCII bytes, then a character that would end at byte 1025.
        {"multibyte across the limit", std::string(1022, 'c') + kana, std::string(1022, 'c')},
        // 1023 is a multiple of three: the 341 whole characters stay.
        {"kana only", kanaRun, kanaRun.substr(0, 1023)},
        {"value ends at a NUL", std::string("abc\0def", 7), "abc"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Every case rewrites the same file, so the reader also has to notice the new contents
        // each time.
        const std::string path =
            scratch.Write("Refirm.ini", "[CONFIG]\nTEXT=" + testCase.value + "\n").string();
        EXPECT_EQ(platform::ReadProfileString(path, "CONFIG", "TEXT"), testCase.expected);
    }
}

TEST(IniLengthTest, ACharacterEndingPastTheLimitIsDroppedWhole) {
    const packagetest::ScratchDir scratch;
    // Bytes are counted from 0, so the last one that fits is 1022: two of the four bytes would
    // have room, but half a character must not be returned.
    const std::string value = std::string(1021, 'd') + "\xF0\x9F\x98\x80";  // 😀 at 1021..1024
    const std::string path = scratch.Write("Refirm.ini", "[C]\nK=" + value + "\n").string();
    const std::string read = platform::ReadProfileString(path, "C", "K");
    EXPECT_EQ(read, std::string(1021, 'd'));
}

TEST(IniUnreadableTest, JunkAndMissingFilesReadAsMissingValues) {
    const packagetest::ScratchDir scratch;
    std::string junk;
    // The junk is the same in every run. As 131 is odd, any 256 bytes in a row contain each byte
    // value once, line ends, brackets and NUL among them.
    for (int i = 0; i < 5000; ++i) {
        junk += static_cast<char>((i * 131 + 7) % 256);
    }
    struct Case {
        const char* name;
        std::string content;
    };
    // The length 18 counts the NUL inside the section name. Without it the text would end after
    // "[CON".
    const Case cases[] = {
        {"binary junk", junk},
        {"NUL bytes", std::string(4096, '\0')},
        {"NUL inside the section line", std::string("[CON\0FIG]\nTITLE=x\n", 18)},
        {"empty file", ""},
        {"no line end", "[CONFIG"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string path = scratch.Write("Refirm.ini", testCase.content).string();
        EXPECT_EQ(platform::ReadProfileString(path, "CONFIG", "TITLE"), "");
        EXPECT_EQ(platform::ReadProfileInt(path, "CONFIG", "TITLE"), 0);
    }
    std::filesystem::remove(scratch.Path() / "Refirm.ini");
    const std::string missing = (scratch.Path() / "Refirm.ini").string();
    EXPECT_EQ(platform::ReadProfileString(missing, "CONFIG", "TITLE"), "");
    // A folder in the file's place is a case of its own: Linux opens it for reading and fails only
    // at the read.
    std::filesystem::create_directory(missing);
    EXPECT_EQ(platform::ReadProfileString(missing, "CONFIG", "TITLE"), "");
    EXPECT_EQ(platform::ReadProfileInt(missing, "CONFIG", "GUILEVEL"), 0);
}

TEST(IniFileLookupTest, FindsTheFileWithoutRegardToCaseAndReadsItAnew) {
    const packagetest::ScratchDir scratch;
    scratch.Write("refirm.INI", "[CONFIG]\nRFM_TIME=5\n");
    const std::string asked = (scratch.Path() / "Refirm.ini").string();
    EXPECT_EQ(platform::ReadProfileInt(asked, "CONFIG", "RFM_TIME"), 5);
    // The new text has the same length as the old one, so its size can't give the change away.
    scratch.Write("refirm.INI", "[CONFIG]\nRFM_TIME=9\n");
    EXPECT_EQ(platform::ReadProfileInt(asked, "CONFIG", "RFM_TIME"), 9);
}

TEST(IniDecodingTest, Cp932ValuesAreReadAsUtf8OnAJapaneseSystem) {
    const packagetest::ScratchDir scratch;
    const packagetest::EnvGuard env = packagetest::EnvGuard::Lang("ja_JP.UTF-8");
    // The bytes are 日本語 in CP932. They are not valid UTF-8, since 0x93 can't begin a character.
    const std::string path =
        scratch.Write("Refirm.ini", "[ERRSCRIPT]\r\nERR2_JP=\x93\xFA\x96\x7B\x8C\xEA\r\n").string();
    EXPECT_EQ(platform::ReadProfileString(path, "ERRSCRIPT", "ERR2_JP"),
              "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
}

}  // namespace

namespace {

// Package files are looked at at each call but parsed only when they changed:
// a file given new contents with its old size and time (and inode) keeps its
// old values, which shows that it was not read again.
TEST(IniCacheTest, AFileIsParsedAgainOnlyWhenItChanged) {
    const packagetest::ScratchDir scratch;
    const std::filesystem::path file = scratch.Path() / "Refirm.ini";
    const std::filesystem::path other = scratch.Path() / "other.ini";
    // An hour back, because a file written just now is read again in any case, as the last row
    // shows. With a fresh time the first row could not get the old value.
    const auto settledTime = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    const auto write = [&](const std::filesystem::path& path, const char* text) {
        scratch.Write(path.filename().string(), text);
        // Set after the write, which itself moves the time to the present.
        std::filesystem::last_write_time(path, settledTime);
    };
    // The rows run in order on one file, each starting from what the row before left behind. The
    // first expects the old 1 although the file already says 2. The last writes without setting
    // the time back.
    const struct {
        const char* change;
        std::function<void()> apply;
        int expected;
    } changes[] = {
        {"same size, time and inode", [&] { write(file, "[CONFIG]\nRFM_TIME=2\n"); }, 1},
        {"other size", [&] { write(file, "[CONFIG]\nRFM_TIME=33\n"); }, 33},
        {"other time",
         [&] {
             write(file, "[CONFIG]\nRFM_TIME=44\n");
             // 44 is as long as 33 and write() has just restored the settled time, so this one
             // second is what shows the change.
             std::filesystem::last_write_time(file, settledTime + std::chrono::seconds(1));
         },
         44},
        {"other inode",
         [&] {
             write(other, "[CONFIG]\nRFM_TIME=55\n");
             // The rename puts the other file, with its own inode, in place of the old one.
             std::filesystem::rename(other, file);
         },
         55},
        {"just written", [&] { scratch.Write("Refirm.ini", "[CONFIG]\nRFM_TIME=66\n"); }, 66},
    };
    write(file, "[CONFIG]\nRFM_TIME=1\n");
    // This first read fills the cache. Without it the first row would have no old value to keep.
    ASSERT_EQ(platform::ReadProfileInt(file.string(), "CONFIG", "RFM_TIME"), 1);
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        change.apply();
        EXPECT_EQ(platform::ReadProfileInt(file.string(), "CONFIG", "RFM_TIME"), change.expected);
    }
}

// The decoding of a file that is not UTF-8 follows the locale at each call;
// bytes in memory are decoded in the locale of their parse.
TEST(IniCacheTest, ALocaleChangeDecodesTheFileAgain) {
    const packagetest::ScratchDir scratch;
    // The same two bytes are valid in both encodings: テ in CP932, and ƒ followed by e in
    // Windows-1252.
    const std::string bytes = "[E]\nT=\x83\x65\n";
    const std::string path = scratch.Write("Refirm.ini", bytes).string();
    const struct {
        const char* lang;
        const char* expected;
    } locales[] = {{"ja_JP.UTF-8", "\xE3\x83\x86"},
                   {"en_US.UTF-8",
                    "\xC6\x92"
                    "e"}};
    for (const auto& locale : locales) {
        SCOPED_TRACE(locale.lang);
        // Made anew for each row while the file stays untouched, so only the locale can explain
        // the second result.
        const packagetest::EnvGuard env = packagetest::EnvGuard::Lang(locale.lang);
        EXPECT_EQ(platform::ReadProfileString(path, "E", "T"), locale.expected);
        // The profile is built inside the guard's scope, since its bytes are decoded when they are
        // parsed.
        EXPECT_EQ(platform::MemoryProfile(bytes).ReadString("E", "T"), locale.expected);
    }
}

}  // namespace
