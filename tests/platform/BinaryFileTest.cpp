// SPDX-License-Identifier: MIT
// The firmware file reader: exact reads, the length taken at open, and a file
// that changes while it is read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "platform/BinaryFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Runs the firmware file reader against real files, in a new temporary folder for each test. The
// fixture fixes a path in that folder but puts nothing there, so a test can write a patterned
// file, make a FIFO, or leave the path missing. The tests then open the path, in some cases resize
// the file while the reader has it open, and compare the reads and the closing length check with
// errno values.
class BinaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        m_folder = fs::temp_directory_path() / ("usbrefirm-binary-" + std::to_string(random()));
        fs::create_directories(m_folder);
        path = (m_folder / "image.bin").string();
    }
    void TearDown() override {
        std::error_code ignored;
        // With the error_code overload, a failed removal does not throw out of the teardown.
        fs::remove_all(m_folder, ignored);
    }
    void WriteFile(std::size_t size) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // Each byte is its own offset modulo 256, so a read from the wrong place shows up in the
        // values. Up to 256 bytes, no value repeats.
        for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i));
    }

    std::string path;

private:
    fs::path m_folder;
};

TEST_F(BinaryFileTest, ReadsExactlyAndNoticesChangedLength) {
    const struct {
        const char* description;
        std::function<void(const std::string&)> change;  // after open, before reading
        std::size_t read;
        std::int32_t readResult;
        std::int32_t sizeCheck;
    } cases[] = {
        {"whole file", nullptr, 200, 0, 0},
        {"first part", nullptr, 128, 0, 0},
        {"beyond the end", nullptr, 201, EIO, 0},
        {"file shrank", [](const std::string& p) { fs::resize_file(p, 100); }, 200, EIO, EIO},
        {"file grew", [](const std::string& p) { fs::resize_file(p, 300); }, 200, 0, EIO},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.description);
        // Truncates and refills the file, undoing the resize of the row before.
        WriteFile(200);
        platform::BinaryFile file;
        ASSERT_EQ(file.Open(path), 0);
        EXPECT_EQ(file.Size(), 200u);
        if (row.change) row.change(path);

        // The filler 0xEE is 238, above the file's highest byte of 199, so a byte that was never
        // read cannot pass the comparison below.
        Bytes buffer(row.read, 0xEE);
        EXPECT_EQ(file.ReadExact(buffer.data(), buffer.size()), row.readResult);
        if (row.readResult == 0) {
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                ASSERT_EQ(buffer[i], static_cast<std::uint8_t>(i));
            }
        }
        EXPECT_EQ(file.CheckSizeUnchanged(), row.sizeCheck);
    }
}

TEST_F(BinaryFileTest, FailuresGiveErrno) {
    platform::BinaryFile file;
    // SetUp made the folder but no file. The two calls after this one run on a reader that has
    // nothing open, and any non-zero code will do.
    EXPECT_EQ(file.Open(path), ENOENT);
    std::uint8_t byte = 0;
    EXPECT_NE(file.ReadExact(&byte, 1), 0);
    EXPECT_NE(file.CheckSizeUnchanged(), 0);
}

// A FIFO named as the firmware file must not hold the updater: here it even
// has a writer, so a plain open would succeed and the load would read it.
TEST_F(BinaryFileTest, OnlyRegularFilesOpen) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // On Linux, O_RDWR opens a FIFO at once, while O_WRONLY with O_NONBLOCK would fail for lack of
    // a reader.
    const int writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const struct {
        std::string path;
        std::int32_t expected;
    } cases[] = {
        {path, EINVAL},
        {fs::path(path).parent_path().string(), EISDIR},
        {"/dev/null", EINVAL},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        platform::BinaryFile file;
        EXPECT_EQ(file.Open(row.path), row.expected);
        EXPECT_EQ(file.Size(), 0u);
    }
    ::close(writer);
}

TEST_F(BinaryFileTest, TwoReadsContinueWhereTheFirstEnded) {
    WriteFile(130);
    platform::BinaryFile file;
    ASSERT_EQ(file.Open(path), 0);
    Bytes header(128);
    Bytes rest(2);
    ASSERT_EQ(file.ReadExact(header.data(), header.size()), 0);
    ASSERT_EQ(file.ReadExact(rest.data(), rest.size()), 0);
    // The values equal their offsets, so 128 and 129 prove that the second read began right after
    // the header.
    EXPECT_EQ(rest, (Bytes{128, 129}));
    EXPECT_EQ(file.CheckSizeUnchanged(), 0);
}

// The firmware is read as a header and then the data: a file that another
// program grows or cuts between (or during) those reads fails the load.
TEST_F(BinaryFileTest, LengthChangedBetweenTwoReadsFails) {
    const struct {
        const char* description;
        std::size_t newLength;
        std::int32_t secondRead;
        std::int32_t sizeCheck;
    } cases[] = {
        {"cut inside the data", 129, EIO, EIO},
        {"cut to the header", 128, EIO, EIO},
        {"appended to", 400, 0, EIO},
        {"unchanged", 200, 0, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.description);
        WriteFile(200);
        platform::BinaryFile file;
        ASSERT_EQ(file.Open(path), 0);
        Bytes header(128);
        ASSERT_EQ(file.ReadExact(header.data(), header.size()), 0);
        fs::resize_file(path, row.newLength);

        // 200 - 128 = 72 bytes are left at open. Cut to 129, the file has one left and the read
        // fails; grown to 400, it still has all 72, so only the length check notices.
        Bytes data(72);
        EXPECT_EQ(file.ReadExact(data.data(), data.size()), row.secondRead);
        EXPECT_EQ(file.CheckSizeUnchanged(), row.sizeCheck);
    }
}

}  // namespace
