// SPDX-License-Identifier: MIT
// The lock on one printer as a named mutex in the Global namespace, where
// updaters of every session and user meet. Windows drops a mutex whose
// holder ends (the next updater finds it abandoned, and takes it), as the
// kernel drops a flock.
//
// Another user's mutex is never shared: one made by an updater of another
// user is refused to this one by its default security, and one that exists
// with another owner (made by any program of another user, however it let
// others in) counts as held by it. Within the process each name is held
// once: a mutex is reentrant for its owning thread, the lock must not be.
#include "platform/PrinterLock.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

#include "platform/LockName.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

constexpr const char* kSharedNamespace = "Global";
// The namespace of the session, for the private names of tests.
constexpr const char* kSessionNamespace = "Local";

std::mutex g_heldMutex;
std::set<std::string> g_heldNames;  // the names this process holds

// The owner of the process, or of the mutex handle's object.
struct SidBuffer {
    std::unique_ptr<BYTE[]> bytes;
    PSID Get() const { return bytes.get(); }
};

bool ProcessUser(SidBuffer& user) {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto buffer = std::make_unique<BYTE[]>(size);
    const bool known = GetTokenInformation(token, TokenUser, buffer.get(), size, &size) != 0;
    CloseHandle(token);
    if (!known) return false;
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid;
    const DWORD length = GetLengthSid(sid);
    user.bytes = std::make_unique<BYTE[]>(length);
    return CopySid(length, user.Get(), sid) != 0;
}

bool IsElevated() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return true;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool known =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
    CloseHandle(token);
    return !known || elevation.TokenIsElevated != 0;
}

// Whether the existing object behind handle was made by this user.
bool OwnedByThisUser(HANDLE handle) {
    SidBuffer user;
    if (!ProcessUser(user)) return false;
    std::size_t size = 0;
    DWORD needed = 0;
    GetKernelObjectSecurity(handle, OWNER_SECURITY_INFORMATION, nullptr, 0, &needed);
    size = needed;
    auto descriptor = std::make_unique<BYTE[]>(size);
    if (GetKernelObjectSecurity(handle, OWNER_SECURITY_INFORMATION, descriptor.get(), needed,
                                &needed) == 0) {
        return false;
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted) == 0 || owner == nullptr) {
        return false;
    }
    return EqualSid(owner, user.Get()) != 0;
}

// The test's private prefix of kLockDirectoryVariable: taken only from a
// process without raised rights, so an administrator's updater always meets
// every other one.
const char* PrivatePrefix() {
    const char* value = std::getenv(kLockDirectoryVariable);
    if (value == nullptr || value[0] == '\0' || IsElevated()) return nullptr;
    return value;
}

std::string BusyProblem(const std::string& name) {
    return "another updater is using it (it holds the lock " + name +
           "); wait until that update has ended";
}

}  // namespace

std::string LockDirectory() {
    if (const char* prefix = PrivatePrefix()) {
        return std::string(kSessionNamespace) + "\\" + LockFileName(prefix);
    }
    return kSharedNamespace;
}

std::string LockFilePath(const std::string& key) {
    const std::string directory = LockDirectory();
    return directory + (directory == kSharedNamespace ? "\\" : "-") + LockFileName(key);
}

PrinterLock::~PrinterLock() { Release(); }

std::int32_t PrinterLock::Acquire(const std::string& key) {
    Release();
    m_problem.clear();
    const std::string name = LockFilePath(key);
    {
        const std::lock_guard lock(g_heldMutex);
        if (g_heldNames.contains(name)) {
            m_problem = BusyProblem(name);
            return EBUSY;
        }
    }
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, win32::Widen(name).c_str());
    if (mutex == nullptr) {
        const DWORD error = GetLastError();
        // Another user's updater made it: its security keeps this user out.
        m_problem =
            error == ERROR_ACCESS_DENIED ? BusyProblem(name) : "cannot make its lock " + name;
        return error == ERROR_ACCESS_DENIED ? EBUSY : win32::ErrnoOf(error);
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS && !OwnedByThisUser(mutex)) {
        CloseHandle(mutex);
        m_problem =
            "the lock " + name + " belongs to another user's program; wait until it has ended";
        return EBUSY;
    }
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        m_problem = BusyProblem(name);
        return EBUSY;
    }
    const std::lock_guard lock(g_heldMutex);
    g_heldNames.insert(name);
    m_mutex = mutex;
    m_key = key;
    return 0;
}

// Released by the thread that acquired it: the printer's commands run on one.
void PrinterLock::Release() {
    if (m_mutex != nullptr) {
        ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
        const std::lock_guard lock(g_heldMutex);
        g_heldNames.erase(LockFilePath(m_key));
    }
    m_mutex = nullptr;
    m_key.clear();
}

}  // namespace platform
