// SPDX-License-Identifier: MIT
#pragma once
// An exclusive lock on one printer, shared by every updater on the machine,
// whoever runs it (root, the user at the seat, a cron job or a remote user): a
// file in the machine's lock directory, locked with flock. An updater holds it
// from a printer's status command to the end of its firmware data, so two
// updaters never interleave their commands on one printer. The kernel drops the
// lock when its holder ends, however it ends.
//
// The directory is open to every user, so its files may have been planted:
// the lock file is opened without blocking, without following a link, and used
// only when it is a regular file with one name. The updater never writes,
// truncates or changes a file it did not create.

#include <cstdint>
#include <string>

namespace platform {

// What the printer access asks of a lock on one printer; PrinterLock below is
// the machine's, a fake stands in where only the commands are under test.
class IPrinterLock {
public:
    virtual ~IPrinterLock() = default;
    // Takes the lock named key, releasing any other one held. Never waits.
    // 0 or an errno (EBUSY: another holder has it).
    virtual std::int32_t Acquire(const std::string& key) = 0;
    virtual void Release() = 0;
    // Why the last Acquire failed, as one sentence for the user; empty after
    // a successful one.
    virtual const std::string& Problem() const = 0;
    virtual bool IsHeldFor(const std::string& key) const = 0;
};

class PrinterLock final : public IPrinterLock {
public:
    PrinterLock() = default;
    ~PrinterLock() override;
    PrinterLock(const PrinterLock&) = delete;
    PrinterLock& operator=(const PrinterLock&) = delete;

    // Never waits. 0; EBUSY when another holder has it; another errno when
    // its file or folder cannot be used safely (ELOOP a link, EISDIR a
    // directory, EINVAL another kind of file, EMLINK a file with several
    // names, EPERM a folder others may change, or the errno of the failed
    // open).
    std::int32_t Acquire(const std::string& key) override;
    void Release() override;
    // Who holds the lock, or what is wrong with its file, and what to do.
    const std::string& Problem() const override { return m_problem; }
    bool IsHeldFor(const std::string& key) const override { return IsHeld() && m_key == key; }

private:
#ifdef _WIN32
    // The named mutex, owned by the thread that acquired it.
    void* m_mutex = nullptr;
    bool IsHeld() const { return m_mutex != nullptr; }
#else
    int m_fd = -1;
    bool IsHeld() const { return m_fd >= 0; }
#endif
    std::string m_key;
    std::string m_problem;
};

// Names a private folder for the locks instead of the machine's, for tests.
// It is honoured only where it cannot part an updater from the others against
// its user's will: not in a program started with raised privileges
// (secure_getenv), and only for an absolute path to a directory, not a link,
// that belongs to the effective user and that no one else may write. An
// updater run as root with another user's environment therefore still uses
// the machine's folder.
inline constexpr const char* kLockDirectoryVariable = "USBREFIRM_LOCK_DIRECTORY";

// Where the locks live, the same for every user and session: /run/lock, or
// /tmp on a system without /run/lock (or the folder of kLockDirectoryVariable).
std::string LockDirectory();

// The lock file's path for key: only letters, digits, '-', '_' and '.' stay
// as they are, so any serial number makes a valid file name.
std::string LockFilePath(const std::string& key);

}  // namespace platform
