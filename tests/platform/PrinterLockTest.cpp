// SPDX-License-Identifier: MIT
// The printer lock: exclusive among holders (in one process as between
// processes), one folder whoever asks, a file name for any key, and files
// planted in the lock's place refused without waiting and left as they were.

#include "platform/PrinterLock.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/PackageScratch.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // nobody
const std::string kKey = "USB#VID_1A2B&PID_3C4D#SN1";

// The machine's folder, as every updater without a private one uses it.
std::string MachineDirectory() { return fs::exists("/run/lock") ? "/run/lock" : "/tmp"; }

// A private lock folder for one scope.
class PrivateLocks {
public:
    PrivateLocks() : m_env({{platform::kLockDirectoryVariable, m_scratch.Path().string()}}) {}
    const fs::path& Path() const { return m_scratch.Path(); }

private:
    packagetest::ScratchDir m_scratch;
    packagetest::EnvGuard m_env;
};

TEST(PrinterLockTest, OneHolderAtATime) {
    const PrivateLocks locks;
    platform::PrinterLock first;
    platform::PrinterLock second;

    ASSERT_EQ(first.Acquire(kKey), 0);
    EXPECT_TRUE(first.IsHeldFor(kKey));
    EXPECT_TRUE(first.Problem().empty());
    EXPECT_EQ(second.Acquire(kKey), EBUSY);
    EXPECT_FALSE(second.IsHeldFor(kKey));
    EXPECT_NE(second.Problem().find("process " + std::to_string(getpid())), std::string::npos)
        << second.Problem();
    EXPECT_EQ(second.Acquire(kKey + "2"), 0) << "another printer is free";
    EXPECT_TRUE(second.Problem().empty()) << "a success forgets the last refusal";

    first.Release();
    EXPECT_FALSE(first.IsHeldFor(kKey));
    EXPECT_EQ(second.Acquire(kKey), 0) << "taking a lock lets the other one go";
    EXPECT_EQ(first.Acquire(kKey + "2"), 0);
}

// The folder must not depend on who runs the updater or in which session: a
// desktop session's $XDG_RUNTIME_DIR is its user's own. A private folder for
// tests is taken only when it is the effective user's alone.
TEST(PrinterLockTest, OneFolderWhoeverAsks) {
    const packagetest::ScratchDir scratch;
    const fs::path own = scratch.Path() / "own";
    const fs::path shared = scratch.Path() / "shared";
    const fs::path link = scratch.Path() / "link";
    const fs::path others = scratch.Path() / "others";
    fs::create_directory(own);
    fs::permissions(own, fs::perms::owner_all);
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    fs::create_directory_symlink(own, link);
    fs::create_directory(others);
    fs::permissions(others, fs::perms::owner_all);
    const bool canGiveAway = chown(others.c_str(), kOtherUser, kOtherUser) == 0;

    const std::string machine = MachineDirectory();
    const struct {
        const char* description;
        std::optional<std::string> runtime;
        std::optional<std::string> chosen;
        std::string expected;
    } cases[] = {
        {"session folder set", scratch.Path().string(), std::nullopt, machine},
        {"session folder unset", std::nullopt, std::nullopt, machine},
        {"session folder empty", "", std::nullopt, machine},
        {"private folder", std::nullopt, own.string(), own.string()},
        {"private folder beside a session folder", scratch.Path().string(), own.string(),
         own.string()},
        {"relative folder", std::nullopt, "own", machine},
        {"missing folder", std::nullopt, (scratch.Path() / "gone").string(), machine},
        {"folder others may write", std::nullopt, shared.string(), machine},
        {"link to a private folder", std::nullopt, link.string(), machine},
        {"another user's folder", std::nullopt, others.string(),
         canGiveAway ? machine : others.string()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.description);
        const packagetest::EnvGuard env(
            {{"XDG_RUNTIME_DIR", row.runtime}, {platform::kLockDirectoryVariable, row.chosen}});
        EXPECT_EQ(platform::LockDirectory(), row.expected);
    }
}

TEST(PrinterLockTest, AnyKeyMakesOneValidFileName) {
    const PrivateLocks locks;
    const std::string directory = locks.Path().string() + "/";
    EXPECT_EQ(platform::LockFilePath("USB#VID_1A2B&PID_3C4D#S/N 1"),
              directory + "usbrefirm-printer-USB%23VID_1A2B%26PID_3C4D%23S%2FN%201.lock");

    const std::string longKey = "USB#VID_1A2B&PID_3C4D#" + std::string(255, '#');
    const std::string longName = fs::path(platform::LockFilePath(longKey)).filename().string();
    EXPECT_LE(longName.size(), static_cast<std::size_t>(NAME_MAX));
    EXPECT_NE(platform::LockFilePath(longKey), platform::LockFilePath(longKey + "#"));
    platform::PrinterLock lock;
    EXPECT_EQ(lock.Acquire(longKey), 0);
}

// An updater whose umask keeps others out still leaves a file every user's
// updater can open.
TEST(PrinterLockTest, NewFileIsOpenToEveryUpdater) {
    const PrivateLocks locks;
    const mode_t saved = umask(077);
    platform::PrinterLock lock;
    const std::int32_t result = lock.Acquire(kKey);
    umask(saved);
    ASSERT_EQ(result, 0) << lock.Problem();
    EXPECT_EQ(fs::status(platform::LockFilePath(kKey)).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

// What a planted entry looks like, to show that the lock left it alone.
struct Snapshot {
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    nlink_t links = 0;
    std::string content;

    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const fs::path& path) {
    Snapshot snapshot;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return snapshot;
    snapshot = {true, info.st_mode, info.st_uid, info.st_nlink, {}};
    if (S_ISREG(info.st_mode)) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        snapshot.content = text.str();
    }
    return snapshot;
}

std::ostream& operator<<(std::ostream& out, const Snapshot& snapshot) {
    return out << (snapshot.exists ? "" : "missing ") << std::oct << snapshot.mode << std::dec
               << " uid " << snapshot.owner << " links " << snapshot.links << " \""
               << snapshot.content << "\"";
}

// A child that holds the lock file at path under flock until it is ended.
class OtherHolder {
public:
    explicit OtherHolder(const fs::path& path) {
        int ready[2];
        if (pipe(ready) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
            const char held = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            if (write(ready[1], &held, 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char held = 'n';
        m_holding = read(ready[0], &held, 1) == 1 && held == 'y';
        close(ready[0]);
    }
    ~OtherHolder() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;

    bool Holding() const { return m_holding; }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_holding = false;
};

// Takes the lock in a child without the capabilities that let root ignore
// file modes, as an updater of a user without them: its result and problem.
std::pair<std::int32_t, std::string> AcquireWithoutOverrides(const std::string& key) {
    int channel[2];
    if (pipe(channel) != 0) return {-1, "no pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0) _exit(1);
        for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            data[capability / 32].effective &= ~(1u << (capability % 32));
        }
        if (syscall(SYS_capset, &header, data) != 0) _exit(1);
        platform::PrinterLock lock;
        const std::string text = std::to_string(lock.Acquire(key)) + " " + lock.Problem();
        const bool sent =
            write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, got);
    close(channel[0]);
    waitpid(pid, nullptr, 0);
    const std::size_t space = text.find(' ');
    if (space == std::string::npos) return {-1, "the child took no lock"};
    return {std::stoi(text.substr(0, space)), text.substr(space + 1)};
}

struct Planted {
    fs::path folder;     // the private lock folder
    fs::path lockFile;   // where the lock file belongs
    fs::path elsewhere;  // a file of the user's own outside the folder
};

// Files planted where the lock file belongs, and folders the lock cannot use:
// each is refused at once, the reason told, and nothing planted changes.
TEST(PrinterLockTest, UnusableFileOrFolderIsRefusedAndLeftAsItWas) {
    const bool root = geteuid() == 0;
    const struct Case {
        const char* description;
        bool needsRoot;
        std::function<void(const Planted&)> plant;
        std::int32_t expected;
        std::vector<std::string> says;  // besides the path it names
        bool withoutOverrides = false;  // as a user whom file modes bind
        bool namesFolder = false;       // the folder's path, not the file's
    } cases[] = {
        {"a FIFO",
         false,
         [](const Planted& p) { mkfifo(p.lockFile.c_str(), 0644); },
         EINVAL,
         {"is a FIFO, not a regular file", "sudo rm "}},
        {"a link to a file of root's",
         false,
         [](const Planted& p) { fs::create_symlink(p.elsewhere, p.lockFile); },
         ELOOP,
         {"symbolic link", "sudo rm "}},
        {"a link to no file",
         false,
         [](const Planted& p) { fs::create_symlink(p.folder / "new", p.lockFile); },
         ELOOP,
         {"symbolic link"}},
        {"a directory",
         false,
         [](const Planted& p) { fs::create_directory(p.lockFile); },
         EISDIR,
         {"is a directory", "sudo rm -r "}},
        {"a second name of another file",
         false,
         [](const Planted& p) { fs::create_hard_link(p.elsewhere, p.lockFile); },
         EMLINK,
         {"2 names", "sudo rm "}},
        {"another user's file this user may not open",
         true,
         [](const Planted& p) {
             std::ofstream(p.lockFile) << "theirs";
             chmod(p.lockFile.c_str(), 0600);
             if (chown(p.lockFile.c_str(), kOtherUser, kOtherUser) != 0) ADD_FAILURE();
         },
         EACCES,
         {"may not open", "mode 0600", "sudo rm "},
         true},
        {"a folder this user may not write",
         false,
         [](const Planted& p) { chmod(p.folder.c_str(), 0555); },
         EACCES,
         {"may not create its lock file in", "run the update as root"},
         true,
         true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.description);
        if (row.needsRoot && !root) continue;
        const PrivateLocks locks;
        const packagetest::ScratchDir outside;
        const Planted planted{locks.Path(), platform::LockFilePath(kKey),
                              outside.Write("root.conf", "keep\n")};
        chmod(planted.elsewhere.c_str(), 0600);
        row.plant(planted);
        const Snapshot lockFile = Take(planted.lockFile);
        const Snapshot elsewhere = Take(planted.elsewhere);
        const Snapshot unused = Take(planted.folder / "new");

        std::int32_t result = 0;
        std::string problem;
        if (row.withoutOverrides) {
            std::tie(result, problem) = AcquireWithoutOverrides(kKey);
        } else {
            platform::PrinterLock lock;
            result = lock.Acquire(kKey);
            problem = lock.Problem();
        }
        chmod(planted.folder.c_str(), 0700);

        EXPECT_EQ(result, row.expected) << problem;
        std::vector<std::string> says = row.says;
        says.push_back(row.namesFolder ? planted.folder.string() : planted.lockFile.string());
        for (const std::string& part : says) {
            EXPECT_NE(problem.find(part), std::string::npos) << part << " in: " << problem;
        }
        EXPECT_EQ(Take(planted.lockFile), lockFile);
        EXPECT_EQ(Take(planted.elsewhere), elsewhere);
        EXPECT_EQ(Take(planted.folder / "new"), unused);
    }
}

// Another process holds the lock: refused at once, with its process id.
TEST(PrinterLockTest, LockOfAnotherProcessIsRefusedWithItsHolder) {
    const PrivateLocks locks;
    const fs::path path = platform::LockFilePath(kKey);
    const OtherHolder holder(path);
    ASSERT_TRUE(holder.Holding());
    const Snapshot before = Take(path);

    platform::PrinterLock lock;
    EXPECT_EQ(lock.Acquire(kKey), EBUSY);
    EXPECT_NE(lock.Problem().find("process " + std::to_string(holder.Pid()) + " ("),
              std::string::npos)
        << lock.Problem();
    EXPECT_NE(lock.Problem().find("holds its lock " + path.string()), std::string::npos)
        << lock.Problem();
    EXPECT_NE(lock.Problem().find("wait until"), std::string::npos) << lock.Problem();
    EXPECT_EQ(Take(path), before);
}

// A file another user's updater left behind serves this one too: it is
// locked as it is, without being taken over or changed.
TEST(PrinterLockTest, FileOfAnotherUsersUpdaterIsLockedAsItIs) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    const PrivateLocks locks;
    const fs::path path = platform::LockFilePath(kKey);
    std::ofstream(path).close();
    chmod(path.c_str(), 0644);
    ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
    const Snapshot before = Take(path);

    const auto [result, problem] = AcquireWithoutOverrides(kKey);
    EXPECT_EQ(result, 0) << problem;
    EXPECT_TRUE(problem.empty()) << problem;
    EXPECT_EQ(Take(path), before);
}

}  // namespace
