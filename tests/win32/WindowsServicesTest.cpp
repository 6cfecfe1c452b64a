// SPDX-License-Identifier: MIT
// The Windows wing's own services: the printer lock as a named mutex, SHA-256
// with CNG, the firmware file's reading, the device table and device file
// without printers, and the update record in the event log.

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/BinaryFile.h"
#include "platform/FilePaths.h"
#include "platform/PrinterLock.h"
#include "platform/Sha256.h"
#include "platform/UpdateJournal.h"
#include "platform/usb/DeviceFile.h"
#include "platform/usb/DeviceTable.h"
#include "tests/support/PackageScratch.h"

namespace {

// Runs the platform wrappers against the real operating system, with fixed keys, texts and device
// names, and with files created in a ScratchDir where a test needs input. Results are compared as
// errno values, 0 meaning success. No test uses the outcome of another. ASSERT_EQ marks the steps
// without which the rest of a test would mean nothing.
constexpr char kKey[] = "usb#vid_1a2b&pid_3c4d#LOCKTEST1";

TEST(WindowsPrinterLock, OneHolderAtATimeInAProcessAndAcrossThreads) {
    platform::PrinterLock first;
    platform::PrinterLock second;
    ASSERT_EQ(first.Acquire(kKey), 0);
    EXPECT_TRUE(first.IsHeldFor(kKey));
    // The mutex is reentrant for its thread; the lock is not.
    EXPECT_EQ(second.Acquire(kKey), EBUSY);
    EXPECT_FALSE(second.Problem().empty());
    std::int32_t onOtherThread = 0;
    // Joined at once, so the result is written before it is read below, and first still holds the
    // lock during the whole attempt.
    std::thread([&] {
        platform::PrinterLock other;
        onOtherThread = other.Acquire(kKey);
    }).join();
    EXPECT_EQ(onOtherThread, EBUSY);
    first.Release();
    // The same object that was refused must succeed after the release, and its earlier problem
    // text must be gone.
    EXPECT_EQ(second.Acquire(kKey), 0);
    EXPECT_TRUE(second.Problem().empty());
}

TEST(WindowsPrinterLock, KeysOfAnyBytesMakeValidNames) {
    platform::PrinterLock lock;
    EXPECT_EQ(lock.Acquire("usb#vid_1a2b&pid_3c4d#a\\b/c:d*\xE3\x81\x82"), 0);
    // A Win32 object name may hold a backslash only in its namespace prefix. The search starts at
    // index 7, so a backslash among the first seven characters passes, while the one from the key
    // would fail the test.
    EXPECT_EQ(platform::LockFilePath("a\\b").find('\\', 7), std::string::npos);
}

TEST(WindowsSha256, DigestsAsSha256sumDoes) {
    const struct {
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& c : cases) {
        platform::Sha256 hash;
        hash.Update({reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()});
        EXPECT_EQ(hash.HexDigest(), c.digest);
    }
    // More may follow a digest.
    platform::Sha256 hash;
    // Feeding "ab", taking a digest and then feeding "c" must give the digest of "abc". It would
    // not if HexDigest finished or reset the running hash.
    hash.Update({reinterpret_cast<const std::uint8_t*>("ab"), 2});
    (void)hash.HexDigest();
    hash.Update({reinterpret_cast<const std::uint8_t*>("c"), 1});
    EXPECT_EQ(hash.HexDigest(), cases[1].digest);
}

TEST(WindowsBinaryFile, ReadsAFileWholeAndRefusesAFolder) {
    packagetest::ScratchDir scratch;
    // The explicit length 5 keeps the zero byte and what follows it; built from the literal alone,
    // the string would end after three bytes.
    const std::string path =
        scratch.Write("fw/image.bin", std::string("\x01\x02\x03\x00\x04", 5)).string();
    platform::BinaryFile file;
    ASSERT_EQ(file.Open(path), 0);
    EXPECT_EQ(file.Size(), 5u);
    std::vector<std::uint8_t> bytes(5);
    EXPECT_EQ(file.ReadExact(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3, 0, 4}));
    EXPECT_EQ(file.CheckSizeUnchanged(), 0);
    EXPECT_EQ(file.ReadExact(bytes.data(), 1), EIO);  // past the end
    file.Close();
    // The closed object is opened again, and a folder and a missing file must give different
    // errors.
    EXPECT_EQ(file.Open((scratch.Path() / "fw").string()), EISDIR);
    EXPECT_EQ(file.Open((scratch.Path() / "missing.bin").string()), ENOENT);
}

// Texts are UTF-8 inside the program; Windows names files in UTF-16.
TEST(WindowsBinaryFile, FindsAJapaneseFileNameAsTheFileSystemSpellsIt) {
    packagetest::ScratchDir scratch;
    const std::string name = "\xE3\x83\x95\xE3\x82\xA1\xE3\x83\xBC\xE3\x83\xA0.bin";  // ファーム
    scratch.Write(name, "fw");
    const std::string path = scratch.Path().string() + "/" + name;
    platform::BinaryFile file;
    ASSERT_EQ(file.Open(path), 0);
    EXPECT_EQ(file.Size(), 2u);
    const packagetest::WorkingDirGuard cwd(scratch.Path());
    // The file lies in the working directory, so the bare name is expected back, not the base
    // directory path that was asked for.
    EXPECT_EQ(platform::FindPackageFile(platform::BaseDirectory() + name), name);
}

TEST(WindowsDevices, ATableWithoutPrintersListsNone) {
    const auto table = platform::MakeSystemDeviceTable();
    EXPECT_TRUE(table->IsSystemSupported());
    // Filled beforehand, so an empty list proves that ListNames cleared it and did not merely add
    // nothing.
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(table->ListNames(names), 0);
    EXPECT_TRUE(names.empty());
    std::string target;
    EXPECT_FALSE(table->QueryTarget("usb#vid_1a2b&pid_3c4d#S1#{x}", target));
}

TEST(WindowsDevices, APrinterThatIsGoneCannotBeOpened) {
    const auto file = platform::MakeSystemDeviceFile();
    EXPECT_NE(
        file->Open("\\\\?\\usb#vid_1a2b&pid_3c4d#gone#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"), 0);
    // Starts at a nonzero value, so the 0 expected below must come from Write, even though that
    // call fails.
    std::size_t moved = 7;
    std::uint8_t byte = 0;
    EXPECT_EQ(file->Write(&byte, 1, moved), EBADF);
    EXPECT_EQ(moved, 0u);
}

TEST(WindowsJournal, ARecordNeverFailsTheUpdate) {
    // Nothing is read back from the log: the test passes when the call returns without throwing.
    platform::SystemJournal().Record({{"MESSAGE_ID", platform::kRunMessageId},
                                      {"MESSAGE", "silent run in Z:\\pkg: 1"},
                                      {"USBREFIRM_RESULT", "1"}});
    SUCCEED();
}

}  // namespace
