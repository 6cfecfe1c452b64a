// SPDX-License-Identifier: MIT
// Loaded into the programs the emulator runs, ahead of umockdev's preload:
// an emulated lp node is open in one file at a time, as usblp keeps it
// (a second open fails EBUSY until the first file is closed).
//
// umockdev cannot refuse an open: its preload opens the node's terminal and
// only then tells the testbed. So this library wraps open() itself. Each
// file open on /dev/usb/lpN takes an exclusive flock on a lock file of that
// node in the testbed's directory, which it holds until the file is closed;
// when the lock is taken, the open fails EBUSY. The kernel drops the lock at
// the close of the file, or when the program ends however it ends, so a
// program may open the node again at once. Each duplicate of the node's
// descriptor (dup, dup2, dup3, fcntl F_DUPFD, fork) holds a duplicate of the
// lock's, so the node stays locked while any of them is open, as usblp's
// file stays open. Each open also tells the emulator at once (LpOpenNotice.h).
//
// Plain C calls only: it runs inside any program, before its constructors.

// open() is defined here; the fortified inline wrappers would stand in its way.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/LpOpenNotice.h"

namespace {

constexpr const char* kNodePrefix = "/dev/usb/lp";
constexpr const char* kLockFolder = "/usbrefirm-lp-locks";
constexpr int kMaxTracked = 65536;

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using CloseFunction = int (*)(int);
using DupFunction = int (*)(int);
using Dup2Function = int (*)(int, int);
using Dup3Function = int (*)(int, int, int);
using FcntlFunction = int (*)(int, int, ...);

// The lock descriptor of each node descriptor, +1 (0: none).
int g_locks[kMaxTracked];
pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool IsLpNode(const char* path) {
    return path != nullptr && std::strncmp(path, kNodePrefix, std::strlen(kNodePrefix)) == 0 &&
           std::strchr(path + std::strlen(kNodePrefix), '/') == nullptr;
}

bool HasMode(int flags) { return (flags & (O_CREAT | O_TMPFILE)) != 0; }

// The node's lock, taken for the file fd; false (errno EBUSY) when another
// file has it. A testbed that cannot keep locks keeps no node exclusive.
bool Lock(int fd, const char* path, int flags) {
    const char* root = std::getenv("UMOCKDEV_DIR");
    if (root == nullptr || fd < 0 || fd >= kMaxTracked) return true;
    char lockPath[4096];
    std::snprintf(lockPath, sizeof lockPath, "%s%s", root, kLockFolder);
    mkdir(lockPath, 0700);
    std::snprintf(lockPath, sizeof lockPath, "%s%s/%s", root, kLockFolder,
                  path + std::strlen("/dev/usb/"));
    static const OpenFunction nextOpen = Next<OpenFunction>("open");
    const int lock = nextOpen(lockPath, O_RDWR | O_CREAT | (flags & O_CLOEXEC), 0600);
    if (lock < 0) return true;
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        Next<CloseFunction>("close")(lock);
        errno = EBUSY;
        return false;
    }
    pthread_mutex_lock(&g_mutex);
    g_locks[fd] = lock + 1;
    pthread_mutex_unlock(&g_mutex);
    return true;
}

// Sends the opened node's path to the emulator's socket; nothing when the
// emulator does not listen.
void Announce(const char* path) {
    const char* root = std::getenv("UMOCKDEV_DIR");
    if (root == nullptr) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int length = std::snprintf(address.sun_path, sizeof address.sun_path, "%s%s", root,
                                     emulator::kLpOpenedSocket);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof address.sun_path) return;
    const int saved = errno;
    const int notice = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (notice >= 0) {
        sendto(notice, path, std::strlen(path), MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&address), sizeof address);
        Next<CloseFunction>("close")(notice);
    }
    errno = saved;
}

// The result of opening path: fd, or -1 with EBUSY after closing it when
// another file has the node.
int Exclusive(int fd, const char* path, int flags) {
    if (fd < 0 || !IsLpNode(path)) return fd;
    if (Lock(fd, path, flags)) {
        Announce(path);
        return fd;
    }
    Next<CloseFunction>("close")(fd);
    errno = EBUSY;
    return -1;
}

int TakeLock(int fd) {
    if (fd < 0 || fd >= kMaxTracked) return 0;
    pthread_mutex_lock(&g_mutex);
    const int lock = g_locks[fd];
    g_locks[fd] = 0;
    pthread_mutex_unlock(&g_mutex);
    return lock;
}

// After fd was duplicated to copy: the copy holds a duplicate of the lock's
// descriptor; a lock copy held before (dup2 over a node descriptor) goes.
int Duplicated(int fd, int copy, bool closeOnExec) {
    static const CloseFunction close = Next<CloseFunction>("close");
    if (copy < 0 || copy == fd) return copy;
    const int saved = errno;
    const int old = TakeLock(copy);
    if (old != 0) close(old - 1);
    if (fd >= 0 && fd < kMaxTracked && copy < kMaxTracked) {
        pthread_mutex_lock(&g_mutex);
        const int lock = g_locks[fd];
        if (lock != 0) {
            static const FcntlFunction fcntl = Next<FcntlFunction>("fcntl");
            const int copied = fcntl(lock - 1, closeOnExec ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
            g_locks[copy] = copied >= 0 ? copied + 1 : 0;
        }
        pthread_mutex_unlock(&g_mutex);
    }
    errno = saved;
    return copy;
}

// fcntl and fcntl64 alike: a duplicating request's new descriptor shares the
// lock of the old one.
int ForwardFcntl(FcntlFunction next, int fd, int command, void* argument) {
    const int result = next(fd, command, argument);
    if (command != F_DUPFD && command != F_DUPFD_CLOEXEC) return result;
    return Duplicated(fd, result, command == F_DUPFD_CLOEXEC);
}

mode_t ModeOf(int flags, va_list arguments) {
    return HasMode(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const OpenFunction next = Next<OpenFunction>("open");
    return Exclusive(next(path, flags, mode), path, flags);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const OpenFunction next = Next<OpenFunction>("open64");
    return Exclusive(next(path, flags, mode), path, flags);
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const OpenAtFunction next = Next<OpenAtFunction>("openat");
    return Exclusive(next(directory, path, flags, mode), path, flags);
}

int openat64(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const OpenAtFunction next = Next<OpenAtFunction>("openat64");
    return Exclusive(next(directory, path, flags, mode), path, flags);
}

// What fortified builds call for open(path, flags) with flags not known at
// compile time.
int __open_2(const char* path, int flags) {
    static const OpenFunction next = Next<OpenFunction>("open");
    return Exclusive(next(path, flags), path, flags);
}

int __open64_2(const char* path, int flags) {
    static const OpenFunction next = Next<OpenFunction>("open64");
    return Exclusive(next(path, flags), path, flags);
}

int close(int fd) {
    static const CloseFunction next = Next<CloseFunction>("close");
    const int lock = TakeLock(fd);
    const int result = next(fd);
    const int saved = errno;
    if (lock != 0) next(lock - 1);
    errno = saved;
    return result;
}

int dup(int fd) {
    static const DupFunction next = Next<DupFunction>("dup");
    return Duplicated(fd, next(fd), false);
}

int dup2(int fd, int copy) {
    static const Dup2Function next = Next<Dup2Function>("dup2");
    return Duplicated(fd, next(fd, copy), false);
}

int dup3(int fd, int copy, int flags) {
    static const Dup3Function next = Next<Dup3Function>("dup3");
    return Duplicated(fd, next(fd, copy, flags), (flags & O_CLOEXEC) != 0);
}

// Every fcntl request takes an int or a pointer, passed alike.
int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    static const FcntlFunction next = Next<FcntlFunction>("fcntl");
    return ForwardFcntl(next, fd, command, argument);
}

// The name 64-bit builds call fcntl by.
int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    static const FcntlFunction next = Next<FcntlFunction>("fcntl64");
    return ForwardFcntl(next, fd, command, argument);
}

}  // extern "C"
