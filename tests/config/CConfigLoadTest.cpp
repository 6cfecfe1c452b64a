// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/CConfig.h"
#include "tests/config/ConfigFixture.h"

namespace {

using CConfigLoadTest = ConfigFixture;

// Exercises loading of Refirm.ini into a CConfig: which keys must be present, how texts and
// integers are cleaned up, and which answers come from the file again later. Each test writes its
// ini text into the fixture's scratch folder, which is the working directory, then builds a
// CConfig there and compares its members and getters with literal values. The object has to be
// built while that folder is the working directory, because it takes its paths at construction.
constexpr char kFullConfig[] =
    "[CONFIG]\n"
    "TITLE=Update\n"
    "JAPANESE_EULA=ja.txt\n"
    "ENGLISH_EULA=en.txt\n"
    "MODEL=PX-1\n"
    "GUILEVEL=-1\nEULA=1\nMULTIPLE=1\nRFM_TIME=30\nCONDITION_NUM=2\n";

// The text with one line removed or replaced.
std::string Replaced(std::string text, const std::string& line, const std::string& by = "") {
    // Only the first occurrence is replaced. A line that is not in the text makes find return
    // npos, and replace then throws std::out_of_range, so a mistyped case fails instead of testing
    // the unchanged text.
    text.replace(text.find(line), line.size(), by);
    return text;
}

TEST_F(CConfigLoadTest, StopsAtTheFirstEmptyRequiredTextWithTheIntegersUnread) {
    struct Case {
        const char* name;
        std::string ini;
        bool loaded;
        const char* title;
        bool japaneseEula;
        bool englishEula;
        const char* model;
    };
    // The rows follow the reading order TITLE, JAPANESE_EULA, ENGLISH_EULA, MODEL. What came
    // before the gap is kept and what follows stays empty: without ENGLISH_EULA the title and the
    // Japanese path are set, but the model is "" although MODEL=PX-1 is in the file. A TITLE of
    // blanks and tabs counts as empty.
    const Case cases[] = {
        {"all present", kFullConfig, true, "Update", true, true, "PX-1"},
        {"no TITLE", Replaced(kFullConfig, "TITLE=Update\n"), false, "", false, false, ""},
        {"blank TITLE", Replaced(kFullConfig, "TITLE=Update\n", "TITLE= \t \n"), false, "", false,
         false, ""},
        {"no JAPANESE_EULA", Replaced(kFullConfig, "JAPANESE_EULA=ja.txt\n"), false, "Update",
         false, false, ""},
        {"no ENGLISH_EULA", Replaced(kFullConfig, "ENGLISH_EULA=en.txt\n"), false, "Update", true,
         false, ""},
        {"no MODEL", Replaced(kFullConfig, "MODEL=PX-1\n"), false, "Update", true, true, ""},
        {"no file", "", false, "", false, false, ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        WriteIni(testCase.ini);
        CConfig config;
        EXPECT_EQ(config.Load(), testCase.loaded);
        EXPECT_EQ(config.m_title, testCase.title);
        // An unread licence path must be wholly empty, not the base directory on its own.
        EXPECT_EQ(config.m_japaneseEula, testCase.japaneseEula ? BaseDir() + "ja.txt" : "");
        EXPECT_EQ(config.m_englishEula, testCase.englishEula ? BaseDir() + "en.txt" : "");
        EXPECT_EQ(config.GetModel(), testCase.model);
        const std::int32_t integers[] = {config.m_guiLevel, config.m_eula, config.m_multiple,
                                         config.m_waitSeconds, config.GetConditionCount()};
        // In the same order as the array above. None of these is 0, so an integer read in spite of
        // a failed load shows up as a difference.
        const std::int32_t expected[] = {-1, 1, 1, 30, 2};
        for (std::size_t i = 0; i < std::size(integers); ++i) {
            EXPECT_EQ(integers[i], testCase.loaded ? expected[i] : 0) << "integer " << i;
        }
    }
}

TEST_F(CConfigLoadTest, TextsAreTrimmedAndLicencePathsJoinedToTheBaseDirectory) {
    const CConfig config = LoadedConfig(
        "[CONFIG]\r\n"
        "TITLE= \t Firmware Update \t \r\n"
        "JAPANESE_EULA= eula_jp.txt \r\n"
        "ENGLISH_EULA=\tlicence\\eula_en.txt\t\r\n"
        "MODEL=  PX-1  \r\n");
    EXPECT_EQ(config.m_title, "Firmware Update");
    EXPECT_EQ(config.m_japaneseEula, BaseDir() + "eula_jp.txt");
    // The C++ literal holds a single backslash, which comes back as a forward slash.
    EXPECT_EQ(config.m_englishEula, BaseDir() + "licence/eula_en.txt");
    EXPECT_EQ(config.GetModel(), "PX-1");
}

TEST_F(CConfigLoadTest, ALongValueIsCutTo1023BytesBeforeTrimming) {
    // 1020 letters, then blanks past the limit and a tail that is cut away.
    const std::string title = std::string(1020, 't') + std::string(10, ' ') + std::string(470, 'x');
    // The cut at 1023 bytes keeps 1020 letters and 3 blanks, and trimming then leaves 1020
    // letters. Trimming first would find no blanks at the ends, and the cut would leave the 3
    // blanks in the title.
    ASSERT_EQ(title.size(), 1500u);
    const CConfig config =
        LoadedConfig(Replaced(LoadableIni(""), "TITLE=Update", "TITLE=" + title));
    EXPECT_EQ(config.m_title, std::string(1020, 't'));

    // Without blanks the limit itself is visible: 1023 of the 1500 letters remain.
    const std::string model = std::string(1500, 'm');
    const CConfig longModel =
        LoadedConfig(Replaced(LoadableIni(""), "MODEL=PX-1", "MODEL=" + model));
    EXPECT_EQ(longModel.GetModel(), std::string(1023, 'm'));
}

TEST_F(CConfigLoadTest, LowerCaseSectionAndKeyNamesAreFound) {
    const CConfig config = LoadedConfig(
        "[config]\ntitle=Update\njapanese_eula=ja.txt\nEnglish_Eula=en.txt\nmodel=PX-1\n"
        "guilevel=-1\nCondition_Num=3\n");
    EXPECT_EQ(config.m_title, "Update");
    EXPECT_EQ(config.GetModel(), "PX-1");
    EXPECT_EQ(config.m_guiLevel, -1);
    EXPECT_EQ(config.GetConditionCount(), 3);
}

TEST_F(CConfigLoadTest, GuiLevelIsTheLeadingNumberOrZero) {
    struct Case {
        const char* line;
        std::int32_t guiLevel;
    };
    // The number ends at the first character that does not belong to it, so "-1x" gives -1. Text
    // without a leading number and a missing key both give 0.
    const Case cases[] = {
        {"GUILEVEL=-1\n", -1}, {"GUILEVEL=abc\n", 0},  {"", 0},
        {"GUILEVEL= 2 \n", 2}, {"GUILEVEL=-1x\n", -1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.line);
        EXPECT_EQ(LoadedConfig(LoadableIni(testCase.line)).m_guiLevel, testCase.guiLevel);
    }
}

TEST_F(CConfigLoadTest, ReadWaitSecondsReadsTheFileAgain) {
    CConfig config = LoadedConfig(LoadableIni("RFM_TIME=10\n"));
    EXPECT_EQ(config.m_waitSeconds, 10);
    EXPECT_EQ(config.ReadWaitSeconds(), 10);
    WriteIni(LoadableIni("RFM_TIME=25\n"));
    EXPECT_EQ(config.ReadWaitSeconds(), 25);
    // The member holds what Load read; ReadWaitSeconds returns the new value without storing it
    // there.
    EXPECT_EQ(config.m_waitSeconds, 10);
    WriteIni(LoadableIni(""));
    EXPECT_EQ(config.ReadWaitSeconds(), 0);
}

TEST_F(CConfigLoadTest, TheFileIsFixedAtConstruction) {
    WriteIni(LoadableIni("RFM_TIME=7\n"));
    const CConfig config;
    // Compared before the working directory changes below, as BaseDir() asks for the current one
    // at each call.
    EXPECT_EQ(config.GetBaseDir(), BaseDir());
    EXPECT_EQ(config.GetIniPath(), BaseDir() + "Refirm.ini");
    // From here on a relative path would lead to another folder, so reading 7 shows that the path
    // was fixed when the object was built.
    const packagetest::WorkingDirGuard elsewhere(std::filesystem::temp_directory_path());
    EXPECT_EQ(config.ReadWaitSeconds(), 7);
}

TEST_F(CConfigLoadTest, AnIniFileNamedInOtherCaseIsRead) {
    // Written directly because WriteIni has the usual spelling of the name built in.
    m_scratch.Write("refirm.INI", LoadableIni("GUILEVEL=-1\n"));
    CConfig config;
    EXPECT_TRUE(config.Load());
    EXPECT_EQ(config.m_guiLevel, -1);
}

TEST_F(CConfigLoadTest, UnreadableFilesGiveAnUnloadedObject) {
    struct Case {
        const char* name;
        std::string content;
    };
    std::string junk;
    // 97 is odd, so every run of 256 steps yields each byte value once, NUL and line ends
    // included. The sequence begins 13, 110, 207, 48 and is the same on every run.
    for (int i = 0; i < 3000; ++i) {
        junk += static_cast<char>((i * 97 + 13) % 256);
    }
    // The strings with NUL bytes need an explicit length, since construction from a plain literal
    // would stop at the first NUL. The 23 bytes are 9 for the section line, 6 for "TITLE=", 1 NUL,
    // 6 for "Update" and the line end.
    const Case cases[] = {
        {"binary junk", junk},
        {"NUL bytes", std::string(2048, '\0')},
        {"NUL before the title", std::string("[CONFIG]\nTITLE=\0Update\n", 23)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        WriteIni(testCase.content);
        CConfig config;
        EXPECT_FALSE(config.Load());
        EXPECT_EQ(config.m_title, "");
        EXPECT_EQ(config.ReadWaitSeconds(), 0);
        EXPECT_EQ(config.GetMessageText(1), "");
    }
    // The file has to go first, because a directory cannot be created under a name that a file
    // holds. The name then exists but cannot be read as a file.
    std::filesystem::remove(m_scratch.Path() / "Refirm.ini");
    std::filesystem::create_directory(m_scratch.Path() / "Refirm.ini");
    CConfig config;
    EXPECT_FALSE(config.Load());
    EXPECT_EQ(config.GetMessageText(1), "");
}

}  // namespace
