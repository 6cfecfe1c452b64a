// SPDX-License-Identifier: MIT
#include "platform/FilePaths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/IniFile.h"
#include "tests/support/PackageScratch.h"

namespace {

// Checks how a package path is turned into one that opens on a file system that tells upper from
// lower case. The base directory is the working directory plus a slash, so the tests move there
// through a guard and compare the returned text. Lookups run against a scratch package whose names
// differ in case from those asked for, and a failed lookup gives the request back unchanged. The
// last test joins base directory, lookup and profile reading in a folder too deep for absolute
// paths.
TEST(BaseDirectoryTest, IsTheWorkingDirectoryFollowedBySlash) {
    const packagetest::ScratchDir scratch;
    struct Case {
        std::filesystem::path directory;
        std::string expected;
    };
    // The system reports a working directory with symbolic links resolved, so the scratch path is
    // resolved too before they are compared.
    const std::string canonical = std::filesystem::canonical(scratch.Path()).string();
    const Case cases[] = {
        {scratch.Path(), canonical + "/"},
        {"/", "//"},  // the root keeps its own slash and gets one more
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.directory.string());
        const packagetest::WorkingDirGuard cwd(testCase.directory);
        EXPECT_EQ(platform::BaseDirectory(), testCase.expected);
    }
}

TEST(BaseDirectoryTest, IsDotSlashWhenTheWorkingDirectoryIsGone) {
    const packagetest::ScratchDir scratch;
    const std::filesystem::path gone = scratch.Path() / "gone";
    std::filesystem::create_directory(gone);
    // The folder is entered before it is removed: Linux lets an empty working directory be
    // removed, but a removed one can't be entered.
    const packagetest::WorkingDirGuard cwd(gone);
    std::filesystem::remove(gone);
    EXPECT_EQ(platform::BaseDirectory(), "./");
}

TEST(ToNativeSeparatorsTest, BackslashesBecomeSlashes) {
    EXPECT_EQ(platform::ToNativeSeparators("fw\\v110.bin"), "fw/v110.bin");
    // Separators are replaced one for one and never merged: two backslashes give two slashes.
    EXPECT_EQ(platform::ToNativeSeparators("a\\\\b/c"), "a//b/c");
    EXPECT_EQ(platform::ToNativeSeparators("plain.bin"), "plain.bin");
}

// A package as unpacked from a Windows archive: names in their own case.
class FindPackageFileTest : public testing::Test {
protected:
    FindPackageFileTest() {
        m_scratch.Write("Refirm.ini", "[CONFIG]\n");
        m_scratch.Write("FW/V110.BIN", "x");
        m_scratch.Write(
            "Lizenz/\xC3\x9C"
            "bersicht.TXT",
            "x");  // Übersicht
        // Ends in a slash so that the cases can append a package name directly.
        m_base = m_scratch.Path().string() + "/";
    }

    packagetest::ScratchDir m_scratch;
    std::string m_base;
};

TEST_F(FindPackageFileTest, FindsEachComponentWithoutRegardToCase) {
    struct Case {
        std::string asked;
        std::string found;
    };
    // A match has to succeed for the whole path: FW exists, yet fw/v111.bin comes back in lower
    // case because its last part is missing. The umlaut row shows that case is ignored beyond
    // ASCII, and the doubled slash is kept.
    const Case cases[] = {
        {"Refirm.ini", "Refirm.ini"},
        {"refirm.INI", "Refirm.ini"},
        {"fw/v110.bin", "FW/V110.BIN"},
        {"FW/v110.Bin", "FW/V110.BIN"},
        {"lizenz/\xC3\xBC"
         "bersicht.txt",
         "Lizenz/\xC3\x9C"
         "bersicht.TXT"},                  // übersicht
        {"fw/v111.bin", "fw/v111.bin"},    // no such file: unchanged
        {"fw2/v110.bin", "fw2/v110.bin"},  // no such folder: unchanged
        {"fw//v110.bin", "FW//V110.BIN"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.asked);
        EXPECT_EQ(platform::FindPackageFile(m_base + testCase.asked), m_base + testCase.found);
    }
}

TEST_F(FindPackageFileTest, RelativeNamesAreLookedUpFromTheWorkingDirectory) {
    // The result keeps the form of the request: no folder is put in front of a bare name, and a
    // leading ./ stays.
    const packagetest::WorkingDirGuard cwd(m_scratch.Path());
    EXPECT_EQ(platform::FindPackageFile("fw/v110.bin"), "FW/V110.BIN");
    EXPECT_EQ(platform::FindPackageFile("./REFIRM.ini"), "./Refirm.ini");
    EXPECT_EQ(platform::FindPackageFile(""), "");
}

TEST_F(FindPackageFileTest, AnExactNameWinsOverOtherCases) {
    // From here FW/V110.BIN and fw/v110.bin both exist. Capitals come before small letters in byte
    // order, so Fw, which matches neither folder exactly, leads to FW.
    m_scratch.Write("fw/v110.bin", "y");
    EXPECT_EQ(platform::FindPackageFile(m_base + "fw/v110.bin"), m_base + "fw/v110.bin");
    EXPECT_EQ(platform::FindPackageFile(m_base + "FW/V110.BIN"), m_base + "FW/V110.BIN");
    // Neither matches exactly: the first by byte order is taken every time.
    EXPECT_EQ(platform::FindPackageFile(m_base + "Fw/V110.bin"), m_base + "FW/V110.BIN");
}

}  // namespace

namespace {

// A package folder whose absolute path is longer than PATH_MAX: it can only be
// reached step by step, and absolute paths into it fail with ENAMETOOLONG.
TEST(DeepPackageFolderTest, FilesAreFoundAndReadBelowPathMax) {
    // Declared before the guard and therefore destroyed after it.
    packagetest::ScratchDir scratch;
    const packagetest::WorkingDirGuard cwd(scratch.Path());
    const std::string component(200, 'd');
    // Each round adds 201 bytes, the name and a slash, so with Linux's PATH_MAX of 4096 at most 21
    // rounds are needed. Each single name stays below the limit of 255 bytes.
    while (platform::BaseDirectory().size() <= PATH_MAX) {
        ASSERT_EQ(mkdir(component.c_str(), 0700), 0);
        ASSERT_EQ(chdir(component.c_str()), 0);
    }
    ASSERT_EQ(mkdir("FW", 0700), 0);
    {
        // The unnamed streams are destroyed at the end of their statements, which writes out and
        // closes both files before they are looked up.
        std::ofstream("Refirm.ini") << "[CONFIG]\nTITLE=Deep\n";
        std::ofstream("FW/V110.BIN") << "x";
    }
    const std::string base = platform::BaseDirectory();
    ASSERT_GT(base.size(), static_cast<std::size_t>(PATH_MAX));

    // The answer is relative to the working directory: with the long base in front it could not be
    // opened.
    EXPECT_EQ(platform::FindPackageFile(base + "refirm.INI"), "Refirm.ini");
    EXPECT_EQ(platform::FindPackageFile(base + "fw/v110.bin"), "FW/V110.BIN");
    EXPECT_EQ(platform::ReadProfileString(base + "Refirm.ini", "CONFIG", "TITLE"), "Deep");
    // The scratch folder's removal goes by absolute paths: rm walks any depth.
    ASSERT_EQ(chdir(scratch.Path().c_str()), 0);
    EXPECT_EQ(std::system(("rm -rf ./" + component).c_str()), 0);
}

}  // namespace
