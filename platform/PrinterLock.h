#pragma once
// An exclusive lock on one printer, shared by every updater on the machine: a
// file in the run-time lock directory, locked with flock. An updater holds it
// from a printer's status command to the end of its firmware data, so two
// updaters never interleave their commands on one printer. The kernel drops the
// lock when its holder ends, however it ends.

#include <cstdint>
#include <string>

namespace platform {

class PrinterLock {
public:
    PrinterLock() = default;
    ~PrinterLock();
    PrinterLock(const PrinterLock&) = delete;
    PrinterLock& operator=(const PrinterLock&) = delete;

    // Takes the lock named key, releasing any other one held. 0; EBUSY when
    // another holder has it; errno when its file cannot be opened.
    std::int32_t Acquire(const std::string& key);
    void Release();
    // Why the last Acquire failed, as one sentence for the user (who holds the
    // lock, or what is wrong with its file, and what to do); empty after a
    // successful one.
    const std::string& Problem() const { return m_problem; }
    bool IsHeldFor(const std::string& key) const { return m_fd >= 0 && m_key == key; }

private:
    int m_fd = -1;
    std::string m_key;
    std::string m_problem;
};

// Where the locks live: $XDG_RUNTIME_DIR, else /run/lock, else /tmp.
std::string LockDirectory();

// The lock file's path for key: only letters, digits, '-', '_' and '.' stay
// as they are, so any serial number makes a valid file name.
std::string LockFilePath(const std::string& key);

}  // namespace platform
