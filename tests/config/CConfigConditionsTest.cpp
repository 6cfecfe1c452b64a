// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "config/CConfig.h"
#include "tests/config/ConfigFixture.h"

namespace {

using CConfigConditionsTest = ConfigFixture;

// The irregular parts are what the tests rely on: blanks and tabs around values, a backslash in a
// path, a comma at the end of a list, and a second condition without FILE_NUM and UPPERVERSION.
// Tidying them up would take away what is tested.
constexpr char kModelAndConditions[] =
    "[PX-1]\n"
    "VID=0x1a2b\nPID=0x3c4d\nDRIVER_NAME= usblp \nVERSIONCHECK=1\n"
    "[CONDITION1]\n"
    "LOWERVERSION=0x0100\nUPPERVERSION=0x0199\nFILE_NUM=2\nRFM= a.bin , b.bin ,\n"
    "[CONDITION2]\n"
    "LOWERVERSION=0x0200\nRFM=\t fw\\v110.bin \t\n";

TEST_F(CConfigConditionsTest, WithoutConditionsEveryGetterGivesItsDefault) {
    // A count of 0, no count and a count that is not a number have the same effect: the sections
    // are in the text, yet nothing is read from them.
    for (const char* count : {"CONDITION_NUM=0\n", "", "CONDITION_NUM=none\n"}) {
        SCOPED_TRACE(count);
        const CConfig config = LoadedConfig(LoadableIni(count, kModelAndConditions));
        EXPECT_EQ(config.GetDeviceMatchText(), "");
        EXPECT_EQ(config.GetDriverName(), "");
        EXPECT_FALSE(config.IsVersionCheckOn());
        for (std::int32_t i : {0, 1}) {
            // Without conditions the file count is 1, whereas a condition that merely lacks
            // FILE_NUM gives 0.
            EXPECT_EQ(config.GetFileCount(i), 1);
            EXPECT_EQ(config.GetLowerVersion(i), 0x0000);
            EXPECT_EQ(config.GetUpperVersion(i), 0xFFFF);
            EXPECT_EQ(config.GetFirmwarePath(i), "");
            EXPECT_EQ(config.GetFirmwareList(i), "");
        }
        // Not tied to the conditions.
        EXPECT_EQ(config.MakeFirmwarePath("a.bin"), BaseDir() + "a.bin");
    }
}

TEST_F(CConfigConditionsTest, ANegativeConditionCountLeavesTheSectionsReadable) {
    // The getters are held back by a count of zero, not by a count below one: -1 is handed out as
    // it is and the sections are still read.
    const CConfig config = LoadedConfig(LoadableIni("CONDITION_NUM=-1\n", kModelAndConditions));
    EXPECT_EQ(config.GetConditionCount(), -1);
    EXPECT_EQ(config.GetDeviceMatchText(), "VID_1A2B&PID_3C4D");
    EXPECT_TRUE(config.IsVersionCheckOn());
    EXPECT_EQ(config.GetLowerVersion(0), 0x0100);
}

TEST_F(CConfigConditionsTest, ModelAndConditionValuesAreReadAndTrimmed) {
    const CConfig config = LoadedConfig(LoadableIni("CONDITION_NUM=2\n", kModelAndConditions));
    EXPECT_EQ(config.GetDriverName(), "usblp");
    EXPECT_TRUE(config.IsVersionCheckOn());
    EXPECT_EQ(config.GetFileCount(0), 2);
    EXPECT_EQ(config.GetFileCount(1), 0);  // FILE_NUM missing
    // The list is trimmed at its two ends only. The blanks around the inner comma and the closing
    // comma remain for whoever splits it.
    EXPECT_EQ(config.GetFirmwareList(0), "a.bin , b.bin ,");
    // Index 1 reads [CONDITION2]: the surrounding blanks and tabs go, and the backslash becomes a
    // slash.
    EXPECT_EQ(config.GetFirmwarePath(1), BaseDir() + "fw/v110.bin");
    EXPECT_EQ(config.GetFirmwarePath(2), "");  // no [CONDITION3]
    EXPECT_EQ(config.GetLowerVersion(1), 0x0200);
    EXPECT_EQ(config.GetUpperVersion(1), 0xFFFF);
}

TEST_F(CConfigConditionsTest, AModelSectionIsNeededForTheModelValues) {
    // MODEL names PX-2 while the text has only a [PX-1] section. The count is 1, so the defaults
    // come from the missing section and not from missing conditions.
    const CConfig config = LoadedConfig(
        "[CONFIG]\nTITLE=t\nJAPANESE_EULA=j\nENGLISH_EULA=e\nMODEL=PX-2\n"
        "CONDITION_NUM=1\n" +
        std::string(kModelAndConditions));
    EXPECT_EQ(config.GetDeviceMatchText(), "");
    EXPECT_EQ(config.GetDriverName(), "");
    EXPECT_FALSE(config.IsVersionCheckOn());
}

TEST_F(CConfigConditionsTest, DeviceMatchTextNeedsSixCharacterIdentifiers) {
    struct Case {
        const char* vid;
        const char* pid;
        const char* expected;
    };
    // After trimming, a value must have six characters; the first two are dropped and the other
    // four upper-cased, so " 0xfeed \t" becomes FEED. Only ASCII letters change case, which is why
    // é stays small. One unusable value empties the whole text, even if the other is good.
    const Case cases[] = {
        {"0x1a2b", "0x3c4d", "VID_1A2B&PID_3C4D"},
        {"0X1A2B", "0x3C4D", "VID_1A2B&PID_3C4D"},
        {" 0xfeed \t", "\t0x0005 ", "VID_FEED&PID_0005"},
        {"##feed", "--0005", "VID_FEED&PID_0005"},  // the first two are skipped whatever
        {"1A2B", "0x3c4d", ""},                     // four digits only
        {"0x1a2b", "0x3c4d5", ""},                  // seven characters
        {"0x1a2b", "", ""},
        {"", "0x3c4d", ""},
        {"0x1a2b3", "0x3c4", ""},  // 7 + 5 characters are not 17 in the end either
        // Characters, not bytes: "é" is one character of two bytes.
        {"éFEED", "0x0005", ""},  // five characters
        {"0éfeed", "0x0005", "VID_FEED&PID_0005"},
        {"0xé4b8", "0x0005", "VID_é4B8&PID_0005"},  // 17 characters, 18 bytes
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.vid) + " / " + testCase.pid);
        const std::string model =
            std::string("[PX-1]\nVID=") + testCase.vid + "\nPID=" + testCase.pid + "\n";
        const CConfig config = LoadedConfig(LoadableIni("CONDITION_NUM=1\n", model));
        EXPECT_EQ(config.GetDeviceMatchText(), testCase.expected);
    }
}

TEST_F(CConfigConditionsTest, VersionBoundsAreSixCharactersWithFourHexDigits) {
    struct Case {
        const char* line;
        std::uint16_t lower;
        std::uint16_t upper;
    };
    // Of six characters, the last four are read as hexadecimal up to the first character that does
    // not fit: 0x01G0 leaves 01, which is 0x0001. Any other length gives the default, 0x0000 below
    // and 0xFFFF above. A sign counts too: -001 wraps round to the largest unsigned value, whose
    // low 16 bits are 0xFFFF.
    const Case cases[] = {
        {"LOWERVERSION=0x0123\nUPPERVERSION=0x0199\n", 0x0123, 0x0199},
        {"LOWERVERSION=0x01G0\nUPPERVERSION=0x02g9\n", 0x0001, 0x0002},  // stops at G
        {"LOWERVERSION=0x123\nUPPERVERSION=0x12345\n", 0x0000, 0xFFFF},  // 5 and 7 chars
        {"LOWERVERSION= 0x0100 \n", 0x0100, 0xFFFF},                     // upper missing
        {"", 0x0000, 0xFFFF},                                            // neither
        {"LOWERVERSION=0xabcd\nUPPERVERSION=0xABCD\n", 0xABCD, 0xABCD},
        {"LOWERVERSION=0xZZZZ\nUPPERVERSION=v.0x12\n", 0x0000, 0x0012},  // strtoul: "0x12"
        {"LOWERVERSION=xx-001\nUPPERVERSION=xx+0ff\n", 0xFFFF, 0x00FF},  // strtoul's sign
        {"LOWERVERSION=xx 1 2\n", 0x0001, 0xFFFF},                       // leading blank
        {"LOWERVERSION=é0100\nUPPERVERSION=vé0199\n", 0x0000, 0x0199},   // 5 and 6 characters
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.line);
        const CConfig config = LoadedConfig(
            LoadableIni("CONDITION_NUM=1\n", std::string("[CONDITION1]\n") + testCase.line));
        EXPECT_EQ(config.GetLowerVersion(0), testCase.lower);
        EXPECT_EQ(config.GetUpperVersion(0), testCase.upper);
    }
}

TEST_F(CConfigConditionsTest, FirmwarePathsAreTrimmedAndUseSlashes) {
    struct Case {
        const char* rfm;
        std::string path;
    };
    // An RFM of blanks counts as a missing one: both give an empty path and not the bare folder.
    const Case cases[] = {
        {"RFM=fw.bin", BaseDir() + "fw.bin"},
        {"RFM= \t fw.bin \t ", BaseDir() + "fw.bin"},
        {"RFM=fw\\v110.bin", BaseDir() + "fw/v110.bin"},
        {"RFM=   ", ""},
        {"", ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.rfm);
        // The line ends in \r\n here, so an exact match also shows that no carriage return is left
        // in the path.
        const CConfig config = LoadedConfig(LoadableIni(
            "CONDITION_NUM=1\n", std::string("[CONDITION1]\n") + testCase.rfm + "\r\n"));
        EXPECT_EQ(config.GetFirmwarePath(0), testCase.path);
    }
}

TEST_F(CConfigConditionsTest, MakeFirmwarePathTrimsAndJoins) {
    const CConfig config;  // not loaded: no conditions needed
    EXPECT_EQ(config.MakeFirmwarePath(" b.bin "), BaseDir() + "b.bin");
    EXPECT_EQ(config.MakeFirmwarePath("sub\\c.bin"), BaseDir() + "sub/c.bin");
    // Nothing remains after trimming, so the result is empty instead of the folder alone.
    EXPECT_EQ(config.MakeFirmwarePath(" \t "), "");
}

TEST_F(CConfigConditionsTest, ConditionSectionsCountFromOne) {
    const CConfig config;
    EXPECT_EQ(config.GetConditionSection(0), "CONDITION1");
    EXPECT_EQ(config.GetConditionSection(9), "CONDITION10");
    // The largest 32-bit index: adding one in 32 bits would overflow, so the number has to be
    // widened first.
    EXPECT_EQ(config.GetConditionSection(2147483647), "CONDITION2147483648");
}

}  // namespace
