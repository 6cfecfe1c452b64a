// The printer lock: exclusive among holders (in one process as between
// processes), its directory, and a file name for any key.

#include "platform/PrinterLock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/PackageScratch.h"

namespace {

TEST(PrinterLockTest, OneHolderAtATime) {
    const packagetest::ScratchDir scratch;
    const packagetest::EnvGuard env({{"XDG_RUNTIME_DIR", scratch.Path().string()}});
    platform::PrinterLock first;
    platform::PrinterLock second;
    const std::string key = "USB#VID_04B8&PID_0E28#SN1";

    ASSERT_EQ(first.Acquire(key), 0);
    EXPECT_TRUE(first.IsHeldFor(key));
    EXPECT_EQ(second.Acquire(key), EBUSY);
    EXPECT_FALSE(second.IsHeldFor(key));
    EXPECT_EQ(second.Acquire(key + "2"), 0) << "another printer is free";

    first.Release();
    EXPECT_FALSE(first.IsHeldFor(key));
    EXPECT_EQ(second.Acquire(key), 0) << "taking a lock lets the other one go";
    EXPECT_EQ(first.Acquire(key + "2"), 0);
}

TEST(PrinterLockTest, DirectoryIsTheRuntimeOneWhenUsable) {
    const packagetest::ScratchDir scratch;
    const std::string fallback =
        access("/run/lock", W_OK) == 0 && std::filesystem::is_directory("/run/lock") ? "/run/lock"
                                                                                     : "/tmp";
    const struct {
        const char* description;
        std::optional<std::string> runtime;
        std::string expected;
    } cases[] = {
        {"set", scratch.Path().string(), scratch.Path().string()},
        {"unset", std::nullopt, fallback},
        {"empty", "", fallback},
        {"relative", "run", fallback},
        {"missing", (scratch.Path() / "gone").string(), fallback},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.description);
        const packagetest::EnvGuard env({{"XDG_RUNTIME_DIR", row.runtime}});
        EXPECT_EQ(platform::LockDirectory(), row.expected);
    }
}

TEST(PrinterLockTest, AnyKeyMakesOneValidFileName) {
    const packagetest::ScratchDir scratch;
    const packagetest::EnvGuard env({{"XDG_RUNTIME_DIR", scratch.Path().string()}});
    const std::string directory = scratch.Path().string() + "/";
    EXPECT_EQ(platform::LockFilePath("USB#VID_04B8&PID_0E28#S/N 1"),
              directory + "usbrefirm-printer-USB%23VID_04B8%26PID_0E28%23S%2FN%201.lock");

    const std::string longKey = "USB#VID_04B8&PID_0E28#" + std::string(255, '#');
    const std::string longName =
        std::filesystem::path(platform::LockFilePath(longKey)).filename().string();
    EXPECT_LE(longName.size(), static_cast<std::size_t>(NAME_MAX));
    EXPECT_NE(platform::LockFilePath(longKey), platform::LockFilePath(longKey + "#"));
    platform::PrinterLock lock;
    EXPECT_EQ(lock.Acquire(longKey), 0);
}

}  // namespace
