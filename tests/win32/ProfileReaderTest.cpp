// SPDX-License-Identifier: MIT
// The project's ini reader against the system's own, GetPrivateProfileString
// and GetPrivateProfileInt, on files package makers write. Where the reader
// deliberately keeps what Windows drops (a value's blanks and quotes, which
// message texts keep and the getters trim), the table says so.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/IniFile.h"
#include "platform/Text.h"
#include "platform/win32/WideText.h"
#include "tests/support/PackageScratch.h"

namespace {

struct ProfileCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    // The reader's value where it keeps more than Windows; nullptr: the same.
    const char* kept = nullptr;
};

constexpr ProfileCase kCases[] = {
    {"PlainValue", "[CONFIG]\r\nTITLE=Update\r\n", "CONFIG", "TITLE"},
    {"SectionAndKeyWithoutCase", "[Config]\r\ntitle=Update\r\n", "CONFIG", "TITLE"},
    {"LfLineEnds", "[CONFIG]\nTITLE=Update\nMODEL=P1\n", "CONFIG", "MODEL"},
    {"BlanksAroundKey", "[CONFIG]\r\n  TITLE  =Update\r\n", "CONFIG", "TITLE"},
    {"BlanksAroundSectionName", "[ CONFIG ]\r\nTITLE=Update\r\n", "CONFIG", "TITLE"},
    {"SplitAtFirstEquals", "[CONFIG]\r\nTITLE=a=b=c\r\n", "CONFIG", "TITLE"},
    {"FirstDuplicateKeyWins", "[CONFIG]\r\nTITLE=first\r\nTITLE=second\r\n", "CONFIG", "TITLE"},
    {"CommentLine", "[CONFIG]\r\n;TITLE=commented\r\nTITLE=real\r\n", "CONFIG", "TITLE"},
    {"CommentedKeyOnly", "[CONFIG]\r\n;TITLE=commented\r\n", "CONFIG", "TITLE"},
    {"MissingKey", "[CONFIG]\r\nMODEL=P1\r\n", "CONFIG", "TITLE"},
    {"MissingSection", "[OTHER]\r\nTITLE=x\r\n", "CONFIG", "TITLE"},
    {"KeyBeforeAnySection", "TITLE=x\r\n[CONFIG]\r\nMODEL=P1\r\n", "CONFIG", "TITLE"},
    {"EmptyValue", "[CONFIG]\r\nTITLE=\r\n", "CONFIG", "TITLE"},
    {"KeyOfTheNextSection", "[CONFIG]\r\n[NEXT]\r\nTITLE=x\r\n", "CONFIG", "TITLE"},
    {"Utf8Bom", "\xEF\xBB\xBF[CONFIG]\r\nTITLE=Update\r\n", "CONFIG", "TITLE"},
    {"NoLineEndAtTheEnd", "[CONFIG]\r\nTITLE=Update", "CONFIG", "TITLE"},
    {"BlanksAroundValue", "[CONFIG]\r\nTITLE=  two words  \r\n", "CONFIG", "TITLE",
     "  two words  "},
    {"QuotedValue", "[CONFIG]\r\nTITLE=\"quoted\"\r\n", "CONFIG", "TITLE", "\"quoted\""},
    // Windows takes a line without "=" for the key with an empty value (the
    // first of the duplicates); the reader passes over such a line.
    {"LineWithoutEquals", "[CONFIG]\r\nTITLE\r\nTITLE=x\r\n", "CONFIG", "TITLE", "x"},
};

class ProfileReaderTest : public testing::TestWithParam<ProfileCase> {
protected:
    std::string WriteFile(const ProfileCase& testCase) {
        return m_scratch.Write("Refirm.ini", testCase.file).string();
    }

    packagetest::ScratchDir m_scratch;
};

std::string SystemString(const std::string& path, const char* section, const char* key) {
    wchar_t value[1024];
    GetPrivateProfileStringW(platform::win32::Widen(section).c_str(),
                             platform::win32::Widen(key).c_str(), L"", value, 1024,
                             platform::win32::Widen(path).c_str());
    return platform::win32::Narrow(value);
}

TEST_P(ProfileReaderTest, ReadsAsTheSystemReads) {
    const ProfileCase& testCase = GetParam();
    const std::string path = WriteFile(testCase);
    const std::string ours = platform::ReadProfileString(path, testCase.section, testCase.key);
    const std::string system = SystemString(path, testCase.section, testCase.key);
    if (testCase.kept != nullptr) {
        EXPECT_EQ(ours, testCase.kept);
    } else {
        EXPECT_EQ(ours, system);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileReaderTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ProfileCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ProfileIntTest, ReadsNumbersAsTheSystemReads) {
    const char* const values[] = {"42",  "  42",       "42abc", "007", "",
                                  "abc", "2147483647", "+5",    "-5",  " -12x"};
    packagetest::ScratchDir scratch;
    for (const char* value : values) {
        SCOPED_TRACE(value);
        const std::string path =
            scratch.Write("Refirm.ini", std::string("[CONFIG]\r\nN=") + value + "\r\n").string();
        const int system = static_cast<int>(
            GetPrivateProfileIntW(L"CONFIG", L"N", 0, platform::win32::Widen(path).c_str()));
        EXPECT_EQ(platform::ReadProfileInt(path, "CONFIG", "N"), system);
    }
}

}  // namespace
