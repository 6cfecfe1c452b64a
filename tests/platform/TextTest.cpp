// SPDX-License-Identifier: MIT
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the text helpers against tables of input and expected result, with the row named in the
// trace when one fails. Trim and ToUpperAscii touch ASCII only and must pass other bytes through,
// whereas EqualsIgnoreCase also folds accented Latin and Cyrillic letters. CountCharacters and
// DropCharacters work in UTF-8 characters, and a byte that is not part of a valid one counts as a
// character of its own.
struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(TextTest, TrimRemovesAsciiWhiteSpaceOnlyAtBothEnds) {
    // The NUL row gives its length of 3, since a plain literal would end at the first NUL and test
    // an empty string.
    const TextCase cases[] = {
        {"empty", "", ""},
        {"only blanks", " \t\r\n\v\f", ""},
        {"blanks and tabs around", " \t Model X \t ", "Model X"},
        {"inner blanks kept", "a  b", "a  b"},
        {"CR LF at the end", "value\r\n", "value"},
        {"NUL is not white space", std::string("\0x\0", 3), std::string("\0x\0", 3)},
        {"ideographic space kept", "\xE3\x80\x80name\xE3\x80\x80", "\xE3\x80\x80name\xE3\x80\x80"},
        {"byte 0x85 (NEL in Latin-1) kept", "\x85", "\x85"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(platform::Trim(testCase.input), testCase.expected);
    }
}

TEST(TextTest, ToUpperAsciiChangesOnlyLettersAToZ) {
    // In the multibyte row only the "x" changes: C3 A9 stays as it is, although é has an upper
    // case form.
    const TextCase cases[] = {
        {"match text", "Vid_1a2b&Pid_3c4d", "VID_1A2B&PID_3C4D"},
        {"digits and signs", "0123-_&#", "0123-_&#"},
        {"multibyte letters stay", "\xC3\xA9x", "\xC3\xA9X"},
        {"Japanese stays", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(platform::ToUpperAscii(testCase.input), testCase.expected);
    }
}

TEST(TextTest, EqualsIgnoreCaseFoldsLettersOfEveryScript) {
    struct Case {
        const char* left;
        const char* right;
        bool equal;
    };
    // CONDITION1 against CONDITION10 guards against taking a matching beginning for equality.
    const Case cases[] = {
        {"CONFIG", "config", true},
        {"Refirm.ini", "REFIRM.INI", true},
        {"ERR2_JP", "err2_jp", true},
        {"CONDITION1", "CONDITION10", false},
        {"", "", true},
        {"a", "", false},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},                // été / ÉTÉ
        {"\xD0\xBF\xD1\x80\xD0\xB8", "\xD0\x9F\xD0\xA0\xD0\x98", true},  // при / ПРИ
        {"\xE6\x97\xA5", "\xE6\x97\xA5", true},
        {"\xE6\x97\xA5", "\xE6\x97\xA6", false},
        {"\xFF"
         "a",
         "\xFF"
         "A",
         true},  // a byte that is not UTF-8 compares as itself
        {"\xFF", "\xFE", false},
        {"\xC3", "\xC3\xA9", false},  // a cut character never equals a whole one
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.left) + " / " + testCase.right);
        EXPECT_EQ(platform::EqualsIgnoreCase(testCase.left, testCase.right), testCase.equal);
        // The swapped call shows that the order of the arguments does not matter, for instance
        // when the shorter text comes second.
        EXPECT_EQ(platform::EqualsIgnoreCase(testCase.right, testCase.left), testCase.equal);
    }
}

}  // namespace

namespace {

TEST(TextTest, LengthsCountCharactersNotBytes) {
    const struct {
        std::string text;
        std::size_t count;
        // What is left after the first two characters are dropped: "éFEED" has 6 bytes but 5
        // characters, and without é and F it is "EED". Dropping more than the text holds gives an
        // empty string.
        std::string withoutTwo;
    } cases[] = {
        {"", 0, ""},
        {"0xFEED", 6, "FEED"},
        {"éFEED", 5, "EED"},
        {"0éFEED", 6, "FEED"},
        {"日本語", 3, "語"},
        {"\xF0\x9F\x96\xA8x", 2, ""},  // a four-byte character
        {"\xE9"
         "FEED",
         5, "EED"},           // a Windows-1252 é byte counts as one
        {"\xE3\x81", 2, ""},  // a cut character: two stray bytes
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(platform::CountCharacters(row.text), row.count);
        EXPECT_EQ(platform::DropCharacters(row.text, 2), row.withoutTwo);
    }
}

}  // namespace
