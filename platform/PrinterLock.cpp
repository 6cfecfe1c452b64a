#include "platform/PrinterLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

constexpr const char* kFilePrefix = "usbrefirm-printer-";
constexpr const char* kFallbackDirectories[] = {"/run/lock", "/tmp"};
// File names stay well below NAME_MAX; a longer key keeps its start and gets a
// hash of the whole key.
constexpr std::size_t kMaxEscapedKey = 160;
constexpr std::size_t kKeptPrefix = 120;
constexpr mode_t kLockFileMode = 0644;

bool IsDirectory(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsPlainByte(char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.';
}

std::string EscapeKey(const std::string& key) {
    std::string escaped;
    for (char byte : key) {
        if (IsPlainByte(byte)) {
            escaped += byte;
            continue;
        }
        char code[4];
        std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(byte));
        escaped += code;
    }
    return escaped;
}

// FNV-1a, 64 bits.
std::string HashText(const std::string& key) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char byte : key) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3ull;
    }
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Opens an existing lock file before creating one: in a sticky directory such
// as /tmp, the kernel refuses O_CREAT on another user's file
// (fs.protected_regular), while a plain open and flock are allowed.
int OpenLockFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
    }
    return fd;
}

}  // namespace

std::string LockDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsDirectory(runtime)) return runtime;
    for (const char* directory : kFallbackDirectories) {
        if (IsDirectory(directory) && ::access(directory, W_OK) == 0) return directory;
    }
    return kFallbackDirectories[1];
}

std::string LockFilePath(const std::string& key) {
    std::string escaped = EscapeKey(key);
    if (escaped.size() > kMaxEscapedKey)
        escaped = escaped.substr(0, kKeptPrefix) + "-" + HashText(key);
    return LockDirectory() + "/" + kFilePrefix + escaped + ".lock";
}

PrinterLock::~PrinterLock() { Release(); }

std::int32_t PrinterLock::Acquire(const std::string& key) {
    Release();
    const int fd = OpenLockFile(LockFilePath(key));
    if (fd < 0) return errno != 0 ? errno : EIO;
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const std::int32_t error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return error;
    }
    m_fd = fd;
    m_key = key;
    return 0;
}

// The file stays: an updater that opened it just before a removal would lock
// the removed file while the next one creates and locks a new one.
void PrinterLock::Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_key.clear();
}

}  // namespace platform
