// SPDX-License-Identifier: MIT
#include "platform/TextDecoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/PackageScratch.h"

namespace {

// Checks that package text in UTF-8, UTF-16, CP932 or Windows-1252 comes out as UTF-8. Each
// DecodingCase row runs through two tests: one sets the language in the environment, the other
// passes it as a flag while the environment says "C", and both expect the same text. Further tests
// cover the name of the detected encoding, junk bytes and reading from files. Bytes that cannot be
// decoded are expected as U+FFFD, whose UTF-8 form is this constant.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

struct DecodingCase {
    const char* name;
    const char* lang;
    // A std::string and not a C string, because some rows hold NUL bytes and give their length
    // explicitly.
    std::string bytes;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecodingCase. A failure then shows the row's name instead of its raw bytes.
void PrintTo(const DecodingCase& testCase, std::ostream* out) { *out << testCase.name; }

class DecodingTest : public testing::TestWithParam<DecodingCase> {};

TEST_P(DecodingTest, GivesUtf8) {
    const DecodingCase& testCase = GetParam();
    // The guard needs a name: a temporary would be destroyed at the end of this statement, before
    // the decoder runs.
    const packagetest::EnvGuard env = packagetest::EnvGuard::Lang(testCase.lang);
    EXPECT_EQ(platform::DecodePackageText(testCase.bytes), testCase.expected);
}

// The tools decode a file as the language it serves reads it, whatever the
// locale they run in.
TEST_P(DecodingTest, GivesTheSameForTheLanguageNamed) {
    const DecodingCase& testCase = GetParam();
    // For the Japanese rows this contradicts the flag on purpose: a decoder that still followed
    // the environment would read 93 FA as Windows-1252 and fail.
    const packagetest::EnvGuard env = packagetest::EnvGuard::Lang("C");
    // Only the start of the language counts: "ja_JP.UTF-8" gives true, "de_DE.UTF-8" and "C" give
    // false.
    const bool japanese = std::string(testCase.lang).starts_with("ja");
    EXPECT_EQ(platform::DecodePackageText(testCase.bytes, japanese), testCase.expected);
}

TEST(EncodingNameTest, NamesTheEncodingTheDecoderUses) {
    using platform::PackageEncoding;
    struct Case {
        std::string bytes;
        bool japanese;
        PackageEncoding expected;
    };
    // The bytes 93 FA stand here twice, and only the flag makes them CP932 or Windows-1252. A byte
    // order mark outranks the flag, as the UTF-8 row with japanese set shows. The literals are
    // split after the mark because a hex escape takes in all hex digits that follow, and "a" is
    // one.
    const Case cases[] = {
        {"plain", false, PackageEncoding::Utf8},
        {"\xEF\xBB\xBF"
         "a",
         true, PackageEncoding::Utf8WithBom},
        {"\xFF\xFE"
         "a",
         false, PackageEncoding::Utf16Le},
        {"\xFE\xFF"
         "a",
         false, PackageEncoding::Utf16Be},
        {"\x93\xFA", true, PackageEncoding::Cp932},
        {"\x93\xFA", false, PackageEncoding::Windows1252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(platform::DetectPackageEncoding(c.bytes, c.japanese), c.expected);
    }
    EXPECT_STREQ(platform::PackageEncodingName(PackageEncoding::Cp932), "CP932");
}

// Rows worth tracing: C0 AF is an overlong form, so the text is not UTF-8 and is read as
// Windows-1252, giving C3 80 C2 AF. After a UTF-8 mark there is no such fallback, and a stray E9
// becomes the replacement character. For 85 40 only the lead byte is replaced, and 40 stays as
// "@". The last argument turns the row's name into part of the test's name, so names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecodingTest,
    testing::Values(
        DecodingCase{"Ascii", "ja_JP.UTF-8", "[CONFIG]\r\nTITLE=x\r\n", "[CONFIG]\r\nTITLE=x\r\n"},
        DecodingCase{"Utf8TakenAsIs", "C", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        DecodingCase{"Utf8BomRemoved", "ja_JP.UTF-8",
                     "\xEF\xBB\xBF"
                     "a=\xC3\xA9",
                     "a=\xC3\xA9"},
        DecodingCase{"NulBytesAreValidUtf8", "C", std::string("a\0b", 3), std::string("a\0b", 3)},
        DecodingCase{"Cp932OnJapaneseSystem", "ja_JP.UTF-8", "\x93\xFA\x96\x7B\x8C\xEA",
                     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},  // 日本語
        // The second byte of "ソ" is 0x5C; it must not survive as a backslash.
        DecodingCase{"Cp932TrailByteBackslash", "ja_JP.UTF-8", "\x83\x5C\\x", "\xE3\x82\xBD\\x"},
        DecodingCase{"Cp932NecSpecialCharacter", "ja_JP.UTF-8", "\x87\x40", "\xE2\x91\xA0"},  // ①
        DecodingCase{"Cp932LeadByteAtTheEnd", "ja_JP.UTF-8", "ab\x82",
                     std::string("ab") + kReplacement},
        DecodingCase{"Cp932UnusedLeadByte", "ja_JP.UTF-8", "a\x85\x40z",
                     std::string("a") + kReplacement + "@z"},
        DecodingCase{"Windows1252Elsewhere", "de_DE.UTF-8", "caf\xE9", "caf\xC3\xA9"},
        DecodingCase{"Cp932BytesOnEnglishSystem", "C", "\x93\xFA",
                     "\xE2\x80\x9C\xC3\xBA"},  // “ú, as Windows-1252 reads them
        DecodingCase{"Windows1252UndefinedByte", "C", "a\x81z",
                     std::string("a") + kReplacement + "z"},
        DecodingCase{"BrokenUtf8AfterBom", "C",
                     "\xEF\xBB\xBF"
                     "a\xE9z",
                     std::string("a") + kReplacement + "z"},
        DecodingCase{"OverlongUtf8IsNotUtf8", "de_DE.UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        DecodingCase{"Utf16LittleEndianWithBom", "C",
                     std::string("\xFF\xFE"
                                 "a\0=\0",
                                 6),
                     "a="},
        DecodingCase{"Utf16OddByteAtTheEnd", "C",
                     std::string("\xFF\xFE"
                                 "a\0b",
                                 5),
                     std::string("a") + kReplacement}),
    [](const testing::TestParamInfo<DecodingCase>& info) { return info.param.name; });

TEST(DecodingJunkTest, EveryByteValueDecodesWithoutFailure) {
    std::string bytes;
    // Four rounds give 1024 bytes and also join FF to 00. The text starts with 00 01, so it has no
    // byte order mark, and 80 after 7F makes it invalid UTF-8; the language therefore decides how
    // it is read.
    for (int round = 0; round < 4; ++round) {
        for (int value = 0; value < 256; ++value) {
            bytes += static_cast<char>(value);
        }
    }
    for (const char* lang : {"ja_JP.UTF-8", "C"}) {
        SCOPED_TRACE(lang);
        const packagetest::EnvGuard env = packagetest::EnvGuard::Lang(lang);
        const std::string text = platform::DecodePackageText(bytes);
        EXPECT_FALSE(text.empty());
        // "A" (41) follows "@" (40), which is no CP932 lead byte, so it must survive in both
        // languages.
        EXPECT_NE(text.find('A'), std::string::npos);
    }
}

TEST(ReadPackageTextFileTest, ReadsRegularFilesOnly) {
    const packagetest::ScratchDir scratch;
    // The expected text depends on this: 93 FA is one Japanese character in CP932 but two
    // characters in Windows-1252.
    const packagetest::EnvGuard env = packagetest::EnvGuard::Lang("ja_JP.UTF-8");
    scratch.Write("eula.txt", "\x93\xFA\r\n");
    std::filesystem::create_directory(scratch.Path() / "folder");
    struct Case {
        const char* name;
        bool readable;
        std::string text;
    };
    const Case cases[] = {
        {"eula.txt", true, "\xE6\x97\xA5\r\n"},
        {"missing.txt", false, ""},
        {"folder", false, ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A start value that no row expects shows up a call that returns true without setting the
        // text.
        std::string text = "unchanged";
        const std::string path = (scratch.Path() / testCase.name).string();
        EXPECT_EQ(platform::ReadPackageTextFile(path, text), testCase.readable);
        // After a failed read the content of text is left open; only the return value is checked.
        if (testCase.readable) {
            EXPECT_EQ(text, testCase.text);
        }
    }
}

}  // namespace
