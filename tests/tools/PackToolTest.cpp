// SPDX-License-Identifier: MIT
// usbrefirm-tool pack: the file it writes loads in the updater with the given
// version and carries exactly the image given; wrong versions and unreadable
// images write nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "printer/CUSBaccess.h"
#include "tests/support/PackageScratch.h"
#include "tests/tools/ToolRun.h"
#include "tools/FirmwareBuilder.h"

namespace {

using tooltest::RunTool;

// Runs the pack command on files in a scratch folder and checks its exit status, its messages and
// the file it leaves. Good output is read back through CUSBaccess or compared with the bytes from
// the firmware builder, so the packer is not judged by its own report. Refused versions and
// unreadable images must leave no output file.
constexpr int kPacked = 0;
constexpr int kNotPacked = 1;
constexpr int kUsage = 64;

// Copies the whole range by length, so zero bytes in the image survive.
std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct VersionCase {
    const char* text;
    int status;
    std::uint16_t word;  // what the updater reads, when packed
};

// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const VersionCase& c) { return out << c.text; }

class PackVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(PackVersion, LoadsInTheUpdaterWithThatVersionOrIsRefused) {
    const VersionCase& c = GetParam();
    packagetest::ScratchDir dir;
    const auto image = tools::PatternData(5000, 7);
    const std::string imagePath = dir.Write("image.bin", AsText(image)).string();
    const std::string out = (dir.Path() / "fw.bin").string();

    const auto result = RunTool({"pack", "--version", c.text, imagePath, out});
    ASSERT_EQ(result.status, c.status) << result.err;
    // A refused version has to be named in the error text and leave no file, so there is nothing
    // to load.
    if (c.status != kPacked) {
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
        return;
    }
    CUSBaccess access;
    ASSERT_EQ(access.LoadFirmware(out), 0);
    EXPECT_EQ(access.GetFirmwareVersion(), c.word);
    const auto data = access.FirmwareData();
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.end()), image);
}

// The minor must be exactly two digits, and they become hex digits: 1.10 is 0x0110, while 1.1 and
// 1.100 are refused. The major is a plain byte, so 255.99 gives 0xFF99 and 256.00 does not fit.
INSTANTIATE_TEST_SUITE_P(
    Versions, PackVersion,
    ::testing::Values(VersionCase{"1.10", kPacked, 0x0110}, VersionCase{"0.05", kPacked, 0x0005},
                      VersionCase{"2.00", kPacked, 0x0200}, VersionCase{"255.99", kPacked, 0xFF99},
                      VersionCase{"1.1", kUsage, 0}, VersionCase{"1.100", kUsage, 0},
                      VersionCase{"256.00", kUsage, 0}, VersionCase{"a.bc", kUsage, 0},
                      VersionCase{"1", kUsage, 0}, VersionCase{".10", kUsage, 0}));

TEST(PackTool, WritesTheHeaderFieldsAndTheImageByteForByte) {
    packagetest::ScratchDir dir;
    // 70000 bytes exceed 65535, so the length in the header needs more than 16 bits.
    const auto image = tools::PatternData(70000, 3);
    const std::string imagePath = dir.Write("image.bin", AsText(image)).string();
    const std::string out = (dir.Path() / "fw.bin").string();

    const auto result = RunTool({"pack", "--version", "3.07", imagePath, out});
    ASSERT_EQ(result.status, kPacked) << result.err;
    EXPECT_EQ(tooltest::ReadWhole(out), AsText(tools::BuildFirmwareImage(3, 7, image)));
    EXPECT_NE(result.out.find("3.07"), std::string::npos) << result.out;
}

// An image of no bytes is valid: the loader accepts the file and reports no data.
TEST(PackTool, EmptyImageGivesAHeaderOnly) {
    packagetest::ScratchDir dir;
    const std::string imagePath = dir.Write("empty.bin", "").string();
    const std::string out = (dir.Path() / "fw.bin").string();
    ASSERT_EQ(RunTool({"pack", "--version", "1.00", imagePath, out}).status, kPacked);
    CUSBaccess access;
    EXPECT_EQ(access.LoadFirmware(out), 0);
    EXPECT_EQ(access.FirmwareData().size(), 0u);
}

TEST(PackTool, ReplacesAnOlderFileWhole) {
    packagetest::ScratchDir dir;
    // The old file is far longer than the new one, so writing over it without cutting it would
    // leave the size at 100000 instead of the header plus 5.
    const std::string out = dir.Write("fw.bin", std::string(100000, 'x')).string();
    const std::string imagePath = dir.Write("image.bin", "small").string();
    ASSERT_EQ(RunTool({"pack", "--version", "1.00", imagePath, out}).status, kPacked);
    EXPECT_EQ(std::filesystem::file_size(out), tools::kFirmwareHeaderSize + 5);
}

TEST(PackTool, UnreadableImageWritesNothing) {
    packagetest::ScratchDir dir;
    const std::string out = (dir.Path() / "fw.bin").string();
    const auto result = RunTool({"pack", "--version", "1.00", "/nonexistent/image", out});
    EXPECT_EQ(result.status, kNotPacked);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_NE(result.err.find("/nonexistent/image"), std::string::npos) << result.err;
    // No temporary file is left behind either.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(PackTool, PatternInsteadOfAnImage) {
    packagetest::ScratchDir dir;
    const std::string out = (dir.Path() / "fw.bin").string();
    // --pattern takes a byte count in place of the image path, so out is the only file named.
    ASSERT_EQ(RunTool({"pack", "--version", "2.00", "--pattern", "4097", out}).status, kPacked);
    CUSBaccess access;
    ASSERT_EQ(access.LoadFirmware(out), 0);
    EXPECT_EQ(access.FirmwareData().size(), 4097u);
}

TEST(PackTool, IncompleteArgumentsAreUsageErrors) {
    // 12x begins as a number but is not one as a whole; the third list has no version, and the
    // fifth has an unknown option.
    const std::vector<std::vector<std::string>> cases{
        {"pack"},
        {"pack", "--version", "1.00", "only-one-file"},
        {"pack", "image", "out"},
        {"pack", "--version", "1.00", "--pattern", "12x", "out"},
        {"pack", "--version", "1.00", "--bogus", "image", "out"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const auto result = RunTool(arguments);
        EXPECT_EQ(result.status, kUsage);
        EXPECT_FALSE(result.err.empty());
    }
}

}  // namespace
