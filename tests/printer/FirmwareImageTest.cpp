// SPDX-License-Identifier: MIT
// Loading a firmware image: every check of the file, the version word and
// what the object holds after a good and a bad load.

#include <gtest/gtest.h>

#include <cerrno>

#include "config/Codes.h"
#include "platform/Sha256.h"
#include "printer/CUSBaccess.h"
#include "tests/printer/FakeDevices.h"
#include "tests/printer/FirmwareFiles.h"

namespace {

using fake::Bytes;
using fake::FirmwareFields;

// Writes firmware files into a scratch folder, loads them through LoadFirmware and checks the
// result code, the header and data held, the version word and the SHA-256. Files come from the
// project's firmware builder, with single header fields or the length altered to make bad ones.
// Loads in a test mostly go through the same access object, so a failed load after a good one also
// shows that the earlier image is gone. The last two tests check the digit conversions directly,
// without a file.
class FirmwareImage : public ::testing::Test {
protected:
    fake::DeviceTable table;
    fake::DeviceFile device;
    CUSBaccess access{table, device};
    fake::ScratchFolder folder;
};

// Sets the length and version and leaves the other header fields at the builder's defaults, so the
// signature stays valid.
FirmwareFields Fields(std::uint32_t length, std::uint8_t major = 1, std::uint8_t minor = 0) {
    FirmwareFields fields;
    fields.dataLength = length;
    fields.major = major;
    fields.minor = minor;
    return fields;
}

// Changes the signature and byte 0 alone; length and version keep the builder's defaults, which
// the row with byte 0 set to 0xA5 expects to load as 0x0100.
FirmwareFields WithSignature(const char* signature, std::uint8_t firstByte = 0) {
    FirmwareFields fields;
    fields.signature = signature;
    fields.firstByte = firstByte;
    return fields;
}

struct LoadCase {
    const char* description;
    Bytes file;
    std::int32_t expected;
    // The major number is the high byte as it stands, and the low byte holds the first two decimal
    // digits of the minor number as BCD. Version 1 / 23 gives 0x0123, 1 / 123 gives 0x0112, and
    // 255 / 255 gives 0xFF25.
    std::uint16_t version;  // checked when the load succeeds
};

// A file loads when it has the 128-byte header, the exact signature "!PGM" and a size of exactly
// 128 + L. For L = 256 that is 384 bytes, so 383 and 385 both fail. Byte 0 may hold another value
// without harm to the load.
TEST_F(FirmwareImage, LoadChecksEveryHeaderField) {
    const LoadCase cases[] = {
        {"127 bytes", Bytes(127, 0x00), status::kInvalidData, 0},
        {"127 bytes with signature", fake::BuildFirmware(Fields(0), -1), status::kInvalidData, 0},
        {"128 bytes, L = 0", fake::BuildFirmware(Fields(0)), status::kSuccess, 0x0100},
        {"L = 256 in 384 bytes", fake::BuildFirmware(Fields(256)), status::kSuccess, 0x0100},
        {"L = 256 in 385 bytes", fake::BuildFirmware(Fields(256), 1), status::kInvalidData, 0},
        {"L = 256 in 383 bytes", fake::BuildFirmware(Fields(256), -1), status::kInvalidData, 0},
        {"128 bytes claiming L = 1", fake::BuildFirmware(Fields(1), -1), status::kInvalidData, 0},
        {"lower-case signature", fake::BuildFirmware(WithSignature("!pgm")), status::kInvalidData,
         0},
        {"other signature", fake::BuildFirmware(WithSignature("!PGN")), status::kInvalidData, 0},
        {"any byte 0", fake::BuildFirmware(WithSignature("!PGM", 0xA5)), status::kSuccess, 0x0100},
        {"version 1 / 23", fake::BuildFirmware(Fields(4, 1, 23)), status::kSuccess, 0x0123},
        {"version 2 / 5", fake::BuildFirmware(Fields(4, 2, 5)), status::kSuccess, 0x0205},
        {"version 1 / 123", fake::BuildFirmware(Fields(4, 1, 123)), status::kSuccess, 0x0112},
        {"version 255 / 255", fake::BuildFirmware(Fields(4, 255, 255)), status::kSuccess, 0xFF25},
    };
    for (const LoadCase& row : cases) {
        SCOPED_TRACE(row.description);
        // Each row overwrites the same path, so an object without a shared image store has to read
        // the file anew on each load.
        const std::string path = folder.Write("fw.rfm", row.file);
        EXPECT_EQ(access.LoadFirmware(path), row.expected);
        if (row.expected == status::kSuccess) {
            EXPECT_TRUE(access.HasFirmwareData());
            EXPECT_EQ(access.GetFirmwareVersion(), row.version);
            // The image is split at byte 128: the header is kept whole, and the data is all that
            // follows, which is empty for L = 0.
            EXPECT_EQ(Bytes(access.FirmwareHeader().begin(), access.FirmwareHeader().end()),
                      Bytes(row.file.begin(), row.file.begin() + 128));
            EXPECT_EQ(Bytes(access.FirmwareData().begin(), access.FirmwareData().end()),
                      Bytes(row.file.begin() + 128, row.file.end()));
        } else {
            // Holds even right after a row that loaded well, since the same object is used
            // throughout.
            EXPECT_FALSE(access.HasFirmwareData());
            EXPECT_TRUE(access.FirmwareData().empty());
        }
    }
}

// Blanks around a path are removed before the file is opened, and a path that is empty after that
// is refused as a parameter error. A file that can't be opened gives the system's own error code
// instead.
TEST_F(FirmwareImage, PathIsTrimmedAndMustNotBeEmpty) {
    const std::string path = folder.Write("fw.rfm", fake::BuildFirmware(Fields(8)));
    const struct {
        std::string path;
        std::int32_t expected;
    } cases[] = {
        {"", status::kInvalidParameter},
        {"   ", status::kInvalidParameter},
        {" \t\r\n", status::kInvalidParameter},
        {"  " + path + " \t", status::kSuccess},
        {folder.PathOf("missing.rfm"), ENOENT},
        {folder.PathOf(""), EISDIR},  // the folder itself is no firmware file
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        std::int32_t result = access.LoadFirmware(row.path);
        // For the folder row EISDIR serves as a marker: the exact code is left open, and the test
        // asks just for a failure.
        if (row.expected == EISDIR) {
            EXPECT_NE(result, status::kSuccess);
        } else {
            EXPECT_EQ(result, row.expected);
        }
        // The missing file comes after the row that loads, so its failure must also clear the
        // image loaded there.
        EXPECT_EQ(access.HasFirmwareData(), row.expected == status::kSuccess);
    }
}

// Every load starts by releasing the previous image, whatever ends it.
TEST_F(FirmwareImage, FailedLoadLeavesNoData) {
    const std::string good = folder.Write("good.rfm", fake::BuildFirmware(Fields(300)));
    const std::string shortFile = folder.Write("short.rfm", Bytes(127, 0x00));
    const struct {
        const char* description;
        std::string path;
        std::int32_t expected;
    } cases[] = {
        {"missing file", folder.PathOf("missing.rfm"), ENOENT},
        {"blank path", "  ", status::kInvalidParameter},
        {"invalid file", shortFile, status::kInvalidData},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.description);
        // Reloaded on each pass, because the failure in the pass before left the object empty.
        ASSERT_EQ(access.LoadFirmware(good), status::kSuccess);
        ASSERT_TRUE(access.HasFirmwareData());
        EXPECT_EQ(access.LoadFirmware(row.path), row.expected);
        EXPECT_FALSE(access.HasFirmwareData());
        EXPECT_TRUE(access.FirmwareData().empty());
    }
}

// Objects that share images read a file once and hold the one copy; a file
// that failed to load is read again by the next object that asks.
TEST_F(FirmwareImage, SharedImagesAreReadOnceAndNotCopied) {
    const auto share = std::make_shared<FirmwareImageShare>();
    fake::DeviceFile otherDevice;
    CUSBaccess other{table, otherDevice};
    access.ShareFirmwareImages(share);
    other.ShareFirmwareImages(share);
    const std::string path = folder.PathOf("fw.rfm");
    // The file does not exist yet. This failure must not be remembered for the path, or the load
    // below would fail as well.
    EXPECT_EQ(access.LoadFirmware(path), ENOENT);

    const Bytes file = fake::BuildFirmware(Fields(4096, 2, 10));
    folder.Write("fw.rfm", file);
    ASSERT_EQ(access.LoadFirmware(path), status::kSuccess);
    // Another file at the same path now: the shared image is the one read.
    folder.Write("fw.rfm", fake::BuildFirmware(Fields(64)));
    // The file on disk now has 64 data bytes and version 1 / 0, yet this object must get the 4096
    // bytes and version 2 / 10 read earlier.
    ASSERT_EQ(other.LoadFirmware(path), status::kSuccess);
    // Equal addresses prove that both objects point at one buffer; comparing contents alone would
    // also pass with two copies.
    EXPECT_EQ(other.FirmwareData().data(), access.FirmwareData().data());
    EXPECT_EQ(other.GetFirmwareVersion(), 0x0210);
    EXPECT_EQ(Bytes(other.FirmwareData().begin(), other.FirmwareData().end()),
              Bytes(file.begin() + 128, file.end()));
    EXPECT_EQ(other.FirmwareHeader(), access.FirmwareHeader());
}

// The image's SHA-256 is the file's, header and data, over sizes around the
// hash's own blocks; an image never asked for it goes without trouble.
TEST_F(FirmwareImage, Sha256IsTheWholeFilesAndFollowsTheImageLoaded) {
    // SHA-256 works on 64-byte blocks and the header fills exactly two, so data lengths 63, 64 and
    // 65 end just before, on and just after a block boundary. Reusing one object and path also
    // shows that the digest changes with each load.
    for (const std::uint32_t length : {0u, 1u, 63u, 64u, 65u, 600001u}) {
        SCOPED_TRACE(length);
        const Bytes file = fake::BuildFirmware(Fields(length));
        ASSERT_EQ(access.LoadFirmware(folder.Write("fw.rfm", file)), status::kSuccess);
        platform::Sha256 expected;
        expected.Update(file);
        EXPECT_EQ(access.FirmwareSha256(), expected.HexDigest());
    }
    // An image of 8 MiB that is replaced without its digest having been asked for. The load that
    // follows fails, so no image is left and the digest is empty.
    const Bytes large = fake::BuildFirmware(Fields(8u << 20));
    ASSERT_EQ(access.LoadFirmware(folder.Write("large.rfm", large)), status::kSuccess);
    ASSERT_EQ(access.LoadFirmware(folder.PathOf("missing.rfm")), ENOENT);
    EXPECT_EQ(access.FirmwareSha256(), "");
}

// Values of 100 and more lose their last digit: 123 becomes 12 and then 0x12. Different inputs can
// therefore share a result, as 10 and 100 both give 0x10.
TEST(FirmwareDigits, DecimalToBcdTakesFirstTwoDecimalDigits) {
    const struct {
        std::uint8_t value;
        std::uint8_t bcd;
    } cases[] = {{0, 0x00},  {5, 0x05},   {9, 0x09},   {10, 0x10}, {23, 0x23},
                 {99, 0x99}, {100, 0x10}, {123, 0x12}, {255, 0x25}};
    for (const auto& row : cases) {
        // A uint8_t would be streamed as a character, so it is widened to print as a number.
        SCOPED_TRACE(static_cast<int>(row.value));
        EXPECT_EQ(CUSBaccess::DecimalToBcd(row.value), row.bcd);
    }
}

// Characters other than 0-9 and A-F give 0, lower-case letters included, so a caller can't tell
// them from the digit '0'. '/' and ':' are the ASCII neighbours of the digits, and 'G' follows
// 'F'.
TEST(FirmwareDigits, HexDigitValueKnowsDigitsAndCapitals) {
    const struct {
        char digit;
        std::uint8_t value;
    } cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 0},
                 {'f', 0}, {'G', 0}, {' ', 0},  {'/', 0},  {':', 0}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.digit);
        EXPECT_EQ(CUSBaccess::HexDigitValue(row.digit), row.value);
    }
}

}  // namespace
