// SPDX-License-Identifier: MIT
#include "fuzz/FuzzSupport.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace fuzz {

namespace {

// Provides a scratch directory for the process and a rewritable file in memory. The directory's
// path is kept at namespace scope because RemoveScratch, an atexit handler, can take no arguments.
std::string g_scratch;

void RemoveScratch() {
    // The error_code overload reports failure without throwing; an exception leaving an exit
    // handler would terminate the process.
    std::error_code error;
    std::filesystem::remove_all(g_scratch, error);
}

}  // namespace

const std::string& ScratchDirectory() {
    // The static initialiser runs once, so a failed attempt is not repeated and the path stays
    // empty.
    static const bool made = [] {
        const char* parent = std::getenv("TMPDIR");
        std::string pattern =
            std::string(parent != nullptr && parent[0] == '/' ? parent : "/tmp") + "/fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return false;
        g_scratch = pattern;
        std::atexit(RemoveScratch);
        return true;
    }();
    static_cast<void>(made);
    return g_scratch;
}

MemoryFile::MemoryFile(const char* name) : m_fd(::memfd_create(name, MFD_CLOEXEC)) {
    if (m_fd >= 0) m_path = "/proc/self/fd/" + std::to_string(m_fd);
}

MemoryFile::~MemoryFile() {
    if (m_fd >= 0) ::close(m_fd);
}

bool MemoryFile::Replace(std::string_view bytes) {
    // Emptied first, so a shorter input keeps no tail of the previous one.
    if (m_fd < 0 || ::ftruncate(m_fd, 0) != 0) return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::pwrite(m_fd, bytes.data() + written, bytes.size() - written,
                                       static_cast<off_t>(written));
        // An interrupted write is retried at the same offset; a short one continues from where it
        // stopped.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace fuzz
