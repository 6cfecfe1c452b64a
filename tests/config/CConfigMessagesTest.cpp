// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/CConfig.h"
#include "platform/FilePaths.h"
#include "tests/config/ConfigFixture.h"

namespace {

using CConfigMessagesTest = ConfigFixture;
using Value = std::optional<std::string>;

// Checks the numbered message texts of Refirm.ini, the language they are given in, and whole
// packages saved with Windows encoding and line ends. The tests write the ini through the fixture,
// set the locale variables with a guard and then ask a CConfig for its texts. Messages are looked
// up in the file and the locale at each call, so a test may change either between two calls on one
// object. The last part compares an object built over the ini's bytes with one that reads the
// file.
constexpr char kMessages[] =
    "[ERRSCRIPT]\n"
    "ERR2_JP=Japanese two\n"
    "ERR2_EN=English two\n"
    "ERR12_EN=  Completed.\t \n"
    "ERR14_EN=%s printers found.\n";

TEST_F(CConfigMessagesTest, TheLocaleChoosesTheLanguageAtEachCall) {
    // One object serves all the cases below and is built before any of their locales is set, so a
    // language remembered from construction would fail the test.
    WriteIni(kMessages);
    const CConfig config;  // messages need no Load
    struct Case {
        Value lcAll;
        Value lcMessages;
        Value lang;
        const char* expected;
    };
    // LC_ALL outranks LC_MESSAGES, which outranks LANG: with LC_ALL=C a Japanese LANG still gives
    // English. A Japanese locale gives the _JP text whatever its encoding suffix, and the other
    // locales here, Chinese and none at all included, give the _EN text.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "ja_JP.UTF-8", "Japanese two"},
        {std::nullopt, std::nullopt, "ja_JP.eucJP", "Japanese two"},
        {std::nullopt, std::nullopt, "C", "English two"},
        {std::nullopt, std::nullopt, "de_DE.UTF-8", "English two"},
        {std::nullopt, std::nullopt, "zh_CN.UTF-8", "English two"},
        {std::nullopt, std::nullopt, std::nullopt, "English two"},
        {"C", std::nullopt, "ja_JP.UTF-8", "English two"},
        {"ja_JP.UTF-8", "en_US.UTF-8", "C", "Japanese two"},
        {std::nullopt, "ja_JP.UTF-8", "de_DE.UTF-8", "Japanese two"},
    };
    for (const auto& testCase : cases) {
        // The trace shows LANG alone, so rows that differ only in the other two variables, such as
        // the first and the seventh, print the same name.
        SCOPED_TRACE(testCase.lang.value_or("(no LANG)"));
        const packagetest::EnvGuard env({{"LC_ALL", testCase.lcAll},
                                         {"LC_MESSAGES", testCase.lcMessages},
                                         {"LANG", testCase.lang}});
        EXPECT_EQ(config.GetMessageText(2), testCase.expected);
    }
}

TEST_F(CConfigMessagesTest, TextsAreKeptAsWrittenAndMissingOnesAreEmpty) {
    WriteIni(kMessages);
    const CConfig config;
    // Messages 12 and 14 exist only as _EN keys, so the language must not depend on the machine
    // that runs the test.
    const packagetest::EnvGuard env = packagetest::EnvGuard::Lang("C");
    struct Case {
        std::int32_t number;
        const char* expected;
    };
    // Unlike the title, a message keeps its blanks at both ends, and %s is returned unfilled. A
    // number without a key, zero and negative numbers give an empty text.
    const Case cases[] = {
        {12, "  Completed.\t "}, {14, "%s printers found."}, {13, ""}, {0, ""}, {-1, ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.number);
        EXPECT_EQ(config.GetMessageText(testCase.number), testCase.expected);
    }
}

TEST_F(CConfigMessagesTest, EachCallReadsTheFileAgain) {
    WriteIni(kMessages);
    const CConfig config;
    const packagetest::EnvGuard env = packagetest::EnvGuard::Lang("C");
    EXPECT_EQ(config.GetMessageText(13), "");
    // The added line falls under [ERRSCRIPT] because that is the last section of kMessages.
    WriteIni(std::string(kMessages) + "ERR13_EN=Cancelled.\n");
    EXPECT_EQ(config.GetMessageText(13), "Cancelled.");
}

// Refirm.ini as a Windows package maker saves it: CP932 bytes, CR LF line
// ends, Japanese texts, and a firmware name with a backslash whose file was
// unpacked in capitals.
constexpr char kWindowsPackageIni[] =
    "[CONFIG]\r\n"
    "TITLE=\x83\x74\x83\x40\x81\x5B\x83\x80\x83\x45\x83\x46\x83\x41\x8D\x58\x90\x56\r\n"
    "JAPANESE_EULA=\x8E\x67\x97\x70\x8B\x96\x91\xF8.txt\r\n"
    "ENGLISH_EULA=License.txt\r\n"
    "MODEL=PX-1\r\n"
    "GUILEVEL=-1\r\n"
    "CONDITION_NUM=1\r\n"
    "[PX-1]\r\n"
    "VID=0xFEED\r\n"
    "PID=0x0005\r\n"
    "DRIVER_NAME=usblp\r\n"
    "[CONDITION1]\r\n"
    "FILE_NUM=1\r\n"
    "RFM=fw\\v110.bin\r\n"
    "[ERRSCRIPT]\r\n"
    "ERR2_JP=\x83\x76\x83\x8A\x83\x93\x83\x5E\x81\x5B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8"
    "\x82\xDC\x82\xB9\x82\xF1\x81\x42\r\n"
    "ERR2_EN=No printer was found.\r\n"
    "ERR11_JP=\x8D\x58\x90\x56\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x69%s\x81\x6A\r\n";

TEST_F(CConfigMessagesTest, AWindowsPackageReadsAsUtf8AndFindsItsFirmware) {
    WriteIni(kWindowsPackageIni);
    // Stored in capitals while the ini says fw\v110.bin, so that the lookup further down has a
    // difference in case to resolve.
    m_scratch.Write("FW/V110.BIN", "firmware");
    const packagetest::EnvGuard env = packagetest::EnvGuard::Lang("ja_JP.UTF-8");
    CConfig config;
    // Neither licence file is written here, so Load succeeds without them; it only builds their
    // paths.
    EXPECT_TRUE(config.Load());
    EXPECT_EQ(config.m_title, "ファームウェア更新");
    EXPECT_EQ(config.m_japaneseEula, BaseDir() + "使用許諾.txt");
    EXPECT_EQ(config.m_guiLevel, -1);
    // The numbers come from the [PX-1] section, the one MODEL names, and lose their 0x prefix.
    EXPECT_EQ(config.GetDeviceMatchText(), "VID_FEED&PID_0005");
    EXPECT_EQ(config.GetMessageText(2), "プリンターが見つかりません。");
    EXPECT_EQ(config.GetMessageText(11), "更新しました（%s）");

    // Conditions are counted from 0 here and from 1 in the file, so index 0 reads [CONDITION1].
    // The path has its backslash turned round but keeps the ini's spelling.
    const std::string firmware = config.GetFirmwarePath(0);
    EXPECT_EQ(firmware, BaseDir() + "fw/v110.bin");
    // Found as it is on disk, relative to the package folder (the working one);
    // Windows' file system finds it as written.
#ifdef _WIN32
    EXPECT_EQ(platform::FindPackageFile(firmware), "fw/v110.bin");
#else
    EXPECT_EQ(platform::FindPackageFile(firmware), "FW/V110.BIN");
#endif
    EXPECT_TRUE(std::filesystem::exists(platform::FindPackageFile(firmware)));
}

// Every getter's answer, conditions and messages included.
std::vector<std::string> EveryValue(CConfig& config) {
    // Elements of a braced list are evaluated from left to right, so Load runs before the members
    // it fills are read. Keep it first.
    std::vector<std::string> values{std::to_string(config.Load()),
                                    config.m_title,
                                    config.m_japaneseEula,
                                    config.m_englishEula,
                                    std::to_string(config.m_guiLevel),
                                    std::to_string(config.m_eula),
                                    std::to_string(config.m_multiple),
                                    std::to_string(config.ReadWaitSeconds()),
                                    config.GetModel(),
                                    std::to_string(config.IsVersionCheckOn()),
                                    config.GetDeviceMatchText(),
                                    config.GetDriverName()};
    // Runs one past the last condition on purpose of coverage: with CONDITION_NUM=1 it asks for 0
    // and 1, so the answers for an index without a section are compared too.
    for (std::int32_t i = 0; i <= config.GetConditionCount(); ++i) {
        // A braced list in a range-for needs elements of one type, hence the conversions. The
        // braces also refuse a narrowing one at compile time.
        for (const std::int32_t value :
             {config.GetFileCount(i), std::int32_t{config.GetLowerVersion(i)},
              std::int32_t{config.GetUpperVersion(i)}}) {
            values.push_back(std::to_string(value));
        }
        values.push_back(config.GetFirmwarePath(i));
    }
    values.push_back(config.GetMessageText(2));
    return values;
}

// Every key a getter reads, none at its default; a CP932 message.
constexpr char kEveryKeyIni[] =
    "[CONFIG]\r\nTITLE=Update\r\nJAPANESE_EULA=ja.txt\r\nENGLISH_EULA=en.txt\r\n"
    "MODEL=PX-1\r\nGUILEVEL=-1\r\nEULA=1\r\nMULTIPLE=1\r\nRFM_TIME=30\r\nCONDITION_NUM=1\r\n"
    "[PX-1]\r\nVERSIONCHECK=1\r\nVID=0xFEED\r\nPID=0xFACE\r\nDRIVER_NAME=usblp\r\n"
    "[CONDITION1]\r\nFILE_NUM=2\r\nLOWERVERSION=0x0100\r\nUPPERVERSION=0x0199\r\n"
    "RFM=fw\\v110.bin\r\n"
    "[ERRSCRIPT]\r\nERR2_JP=\x93\xFA\x96\x7B\x8C\xEA\r\nERR2_EN=No printer.\r\n";

// The fuzz target reads Refirm.ini from memory: with the file gone, a
// configuration made over its bytes gives every getter's answer the file gave.
TEST_F(CConfigMessagesTest, AConfigurationOverTheBytesReadsAsTheFile) {
    // One language for each of the two ERR2 keys, so both the CP932 text and the plain one are
    // compared.
    for (const char* lang : {"ja_JP.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(lang);
        const packagetest::EnvGuard env = packagetest::EnvGuard::Lang(lang);
        // Written on each pass, as the pass before removed the file.
        WriteIni(kEveryKeyIni);
        CConfig fromFile;
        // Collected while the file still exists, since some getters read it again when called.
        const std::vector<std::string> expected = EveryValue(fromFile);
        std::filesystem::remove(m_scratch.Path() / "Refirm.ini");
        CConfig fromBytes(kEveryKeyIni);
        EXPECT_EQ(EveryValue(fromBytes), expected);
        // The path is still reported, although nothing is there to read.
        EXPECT_EQ(fromBytes.GetIniPath(), fromFile.GetIniPath());
    }
}

// The Japanese title and licence name remain in the file and do not keep it from loading under a
// German locale.
TEST_F(CConfigMessagesTest, AWindowsPackageOnAnEnglishSystemReadsItsEnglishTexts) {
    WriteIni(kWindowsPackageIni);
    const packagetest::EnvGuard env = packagetest::EnvGuard::Lang("de_DE.UTF-8");
    CConfig config;
    EXPECT_TRUE(config.Load());
    EXPECT_EQ(config.GetMessageText(2), "No printer was found.");
    EXPECT_EQ(config.m_englishEula, BaseDir() + "License.txt");
}

}  // namespace
