// SPDX-License-Identifier: MIT
#include "platform/PrinterLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/LockName.h"

namespace platform {
namespace {

// The one folder every updater on the machine agrees on. $XDG_RUNTIME_DIR
// would part a desktop session's updater from one under sudo, cron or ssh.
constexpr const char* kSharedDirectory = "/run/lock";
constexpr const char* kFallbackDirectory = "/tmp";
// Readable by all: another user's updater locks the file through a read-only
// descriptor, which is all flock needs.
constexpr mode_t kLockFileMode = 0644;
// O_NONBLOCK: a FIFO planted in the file's place would otherwise hold the open
// until a writer comes. O_NOFOLLOW: a link planted there is never followed.
constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// A file removed or replaced between its open and its lock is opened again;
// only someone replacing it on purpose, again and again, outlasts this.
constexpr int kOpenAttempts = 8;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }
    int Take() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool IsPrivateDirectory(const char* path) {
    struct stat info {};
    return ::lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

const char* OverrideDirectory() {
    const char* value = ::secure_getenv(kLockDirectoryVariable);
    if (value == nullptr || value[0] != '/' || !IsPrivateDirectory(value)) return nullptr;
    return value;
}

std::string ErrorText(int error) {
    char buffer[128];
    return ::strerror_r(error, buffer, sizeof buffer);
}

std::string UserName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a special file";
}

std::string RemoveIt(const std::string& path, bool directory = false) {
    return std::string(": remove it as root (sudo rm ") + (directory ? "-r " : "") + path +
           "), then run the update again";
}

// The process that holds a flock on the file device:inode, as /proc/locks
// names it ("1: FLOCK ADVISORY WRITE pid major:minor:inode start end", waiters
// marked "->"); 0 when the system does not tell.
long LockHolder(dev_t device, ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos) continue;
        std::istringstream fields(line);
        std::string number, type, advisory, access, where;
        long pid = 0;
        if (!(fields >> number >> type >> advisory >> access >> pid >> where)) continue;
        unsigned major = 0, minor = 0;
        unsigned long long node = 0;
        if (type != "FLOCK" || pid <= 0 ||
            std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &node) != 3)
            continue;
        if (makedev(major, minor) == device && node == inode) return pid;
    }
    return 0;
}

std::string ProcessName(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::string HeldProblem(const std::string& path, const struct stat& file) {
    std::string holder = "another process";
    if (const long pid = LockHolder(file.st_dev, file.st_ino); pid > 0) {
        holder = "process " + std::to_string(pid);
        if (const std::string name = ProcessName(pid); !name.empty()) holder += " (" + name + ")";
    }
    return holder + " holds its lock " + path +
           ", so another update may be running: wait until it has ended, then run the update "
           "again";
}

struct Refusal {
    std::int32_t error = 0;
    std::string problem;
};

// Opens the lock folder, following a link to it (the machine's folders lie in
// root's, a private folder in its user's own), and checks that no other
// user can swap the files in it: the folder is root's or the user's own, and
// one that every user may write has the sticky bit.
int OpenFolder(const std::string& directory, Refusal& refusal) {
    FileDescriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (folder.Get() < 0 || ::fstat(folder.Get(), &info) != 0) {
        const int error = errno;
        const std::string fix =
            error == ENOENT ? "sudo mkdir -m 1777 " + directory : "sudo chmod 1777 " + directory;
        refusal = {error, "cannot open the lock folder " + directory + " (" + ErrorText(error) +
                              "): have root make it a folder every user may use (" + fix + ")"};
        return -1;
    }
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
        refusal = {EPERM, "the lock folder " + directory + " belongs to " + UserName(info.st_uid) +
                              ", who could replace the lock files in it: have root give it to "
                              "root (sudo chown root " +
                              directory + ")"};
        return -1;
    }
    if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) {
        refusal = {EPERM, "the lock folder " + directory +
                              " may be written by every user but has no sticky bit, so anyone "
                              "could replace the lock files in it: have root set it (sudo chmod "
                              "+t " +
                              directory + ")"};
        return -1;
    }
    return folder.Take();
}

Refusal NotRegular(const std::string& path, mode_t mode, std::int32_t error) {
    if (S_ISLNK(mode)) {
        return {error, "its lock file " + path +
                           " is a symbolic link, which the updater does not follow" +
                           RemoveIt(path)};
    }
    return {error, "its lock file " + path + " is " + KindOf(mode) + ", not a regular file" +
                       RemoveIt(path, S_ISDIR(mode))};
}

// Why an existing lock file cannot be opened: a link, a socket, or a file of
// another user that this one may not read.
Refusal OpenRefusal(int folder, const std::string& name, const std::string& path, int error) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(info.st_mode)) return NotRegular(path, info.st_mode, error);
        if (error == EACCES || error == EPERM) {
            return {error, "this user may not open its lock file " + path + " (owner " +
                               UserName(info.st_uid) + ", mode " + ModeText(info.st_mode) + ")" +
                               RemoveIt(path)};
        }
    }
    return {error, "cannot open its lock file " + path + " (" + ErrorText(error) + ")"};
}

Refusal CreateRefusal(const std::string& directory, const std::string& path, int error) {
    if (error == EACCES || error == EPERM) {
        return {error, "this user may not create its lock file in " + directory +
                           ": run the update as root once (the file it leaves serves every "
                           "user), or have root open the folder to all users with the sticky "
                           "bit (sudo chmod 1777 " +
                           directory + ")"};
    }
    return {error, "cannot create its lock file " + path + " (" + ErrorText(error) + ")"};
}

// Opens the lock file, creating it when missing. An existing file is opened
// without O_CREAT: in a sticky folder the kernel refuses O_CREAT on another
// user's file (fs.protected_regular), while a plain open and flock are
// allowed. -1 with refusal.error 0 means: it was removed meanwhile, try again.
int OpenLockFile(int folder, const std::string& directory, const std::string& name,
                 Refusal& refusal) {
    const std::string path = directory + "/" + name;
    int fd = ::openat(folder, name.c_str(), kOpenFlags);
    if (fd >= 0) return fd;
    if (errno != ENOENT) {
        refusal = OpenRefusal(folder, name, path, errno);
        return -1;
    }
    fd = ::openat(folder, name.c_str(), kOpenFlags | O_CREAT | O_EXCL, kLockFileMode);
    if (fd >= 0) {
        // The file is this updater's own: the umask must not keep other users out.
        ::fchmod(fd, kLockFileMode);
        return fd;
    }
    // Another updater made it just now.
    if (errno != EEXIST) refusal = CreateRefusal(directory, path, errno);
    return -1;
}

bool StillNamed(int folder, const std::string& name, const struct stat& file) {
    struct stat current {};
    return ::fstatat(folder, name.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0 &&
           current.st_dev == file.st_dev && current.st_ino == file.st_ino;
}

// One attempt: the locked descriptor, or -1 with a refusal (error 0: the file
// went away or was replaced between its open and its lock; try again).
int TryLock(int folder, const std::string& directory, const std::string& name, Refusal& refusal) {
    const std::string path = directory + "/" + name;
    FileDescriptor file(OpenLockFile(folder, directory, name, refusal));
    if (file.Get() < 0) return -1;
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        const int error = errno;
        refusal = {error, "cannot use its lock file " + path + " (" + ErrorText(error) + ")"};
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        refusal = NotRegular(path, info.st_mode, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        return -1;
    }
    // A file with a second name may be some other file of this file system,
    // anyone's, linked here.
    if (info.st_nlink > 1) {
        refusal = {EMLINK, "its lock file " + path + " has " + std::to_string(info.st_nlink) +
                               " names (hard links), so it may stand for another file" +
                               RemoveIt(path)};
        return -1;
    }
    int rc = 0;
    do {
        rc = ::flock(file.Get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        refusal = error == EWOULDBLOCK ? Refusal{EBUSY, HeldProblem(path, info)}
                                       : Refusal{error, "cannot lock its lock file " + path + " (" +
                                                            ErrorText(error) + ")"};
        return -1;
    }
    // Removed (by root, say, as a refusal advised) or replaced before the lock
    // took: the next updater would lock the file now named, so this one must too.
    if (!StillNamed(folder, name, info)) return -1;
    return file.Take();
}

}  // namespace

std::string LockDirectory() {
    if (const char* chosen = OverrideDirectory()) return chosen;
    struct stat info {};
    if (::lstat(kSharedDirectory, &info) == 0 || errno != ENOENT) return kSharedDirectory;
    return kFallbackDirectory;
}

std::string LockFilePath(const std::string& key) {
    return LockDirectory() + "/" + LockFileName(key);
}

PrinterLock::~PrinterLock() { Release(); }

std::int32_t PrinterLock::Acquire(const std::string& key) {
    Release();
    m_problem.clear();
    const std::string directory = LockDirectory();
    const std::string name = LockFileName(key);
    Refusal refusal;
    const FileDescriptor folder(OpenFolder(directory, refusal));
    if (folder.Get() < 0) {
        m_problem = refusal.problem;
        return refusal.error != 0 ? refusal.error : EIO;
    }
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        refusal = {};
        const int fd = TryLock(folder.Get(), directory, name, refusal);
        if (fd >= 0) {
            m_fd = fd;
            m_key = key;
            return 0;
        }
        if (refusal.error != 0) {
            m_problem = refusal.problem;
            return refusal.error;
        }
    }
    m_problem = "its lock file " + directory + "/" + name +
                " was removed or replaced each time the updater took it: run the update again";
    return ESTALE;
}

// The file stays for the next updater: in a sticky folder only its owner may
// remove it, and an updater that opened it just before a removal would have to
// open the new one and try again.
void PrinterLock::Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_key.clear();
}

}  // namespace platform
