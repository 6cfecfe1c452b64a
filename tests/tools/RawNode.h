// SPDX-License-Identifier: MIT
#pragma once
// A device node opened the way the updater opens printers, with plain
// bounded writes and reads, for checking the emulator byte by byte.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace emulatortest {

// Opens a device node without blocking and moves bytes through it within a time limit. Write and
// Read first try the system call and turn to WaitFor when the node is not ready, until the request
// is done, an error comes or the deadline passes; both return what they managed. The object owns
// the descriptor and closes it, so check IsOpen before using it. The functions after the class
// build the commands to send.
class RawNode {
public:
    explicit RawNode(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)),
          m_openError(m_fd < 0 ? errno : 0) {}
    ~RawNode() {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawNode(const RawNode&) = delete;
    RawNode& operator=(const RawNode&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    int OpenError() const { return m_openError; }

    // Bytes written before the time ran out or an error; error gets errno.
    std::size_t Write(const std::vector<std::uint8_t>& bytes, int& error, int timeoutMs = 2000) {
        std::size_t done = 0;
        error = 0;
        // One deadline covers the whole call, so many small writes do not extend it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (done < bytes.size()) {
            ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                error = errno;
                return done;
            }
            // error is still 0 here, which tells a timeout or hang-up from a failed write.
            if (!WaitFor(POLLOUT, deadline)) return done;
        }
        return done;
    }

    // Up to size bytes, as many as arrive before the time runs out.
    std::vector<std::uint8_t> Read(std::size_t size, int timeoutMs = 2000) {
        std::vector<std::uint8_t> bytes;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::uint8_t buffer[256];
        while (bytes.size() < size) {
            // Asks for no more than is missing, so bytes beyond size stay for the next Read.
            ssize_t n = ::read(m_fd, buffer, std::min(sizeof buffer, size - bytes.size()));
            if (n > 0) {
                bytes.insert(bytes.end(), buffer, buffer + n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return bytes;
            if (!WaitFor(POLLIN, deadline)) return bytes;
        }
        return bytes;
    }

private:
    bool WaitFor(short events, std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // A negative timeout would make poll wait without limit.
        if (left <= 0) return false;
        pollfd entry{m_fd, events, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left));
        // A hang-up ends the wait only if the wanted event is absent, so data still pending can be
        // read.
        if (ready > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0 &&
            (entry.revents & events) == 0) {
            return false;
        }
        // A poll that timed out also returns true; the caller tries once more, and the next wait
        // finds no time left.
        return ready >= 0;
    }

    // Declared before m_openError so that it is initialized first: the constructor reads errno
    // right after open.
    int m_fd;
    int m_openError;
};

inline std::vector<std::uint8_t> StatusCommand() { return {0x1B, 0xE0, 0, 0, 0, 0x0F, 0}; }
inline std::vector<std::uint8_t> IdentityCommand() { return {0x1B, 0x12, 0, 0, 0, 0x24, 0}; }
inline std::vector<std::uint8_t> HeaderCommand() { return {0x1B, 0xF8, 0, 0, 0, 0x80, 0}; }
// The length goes high byte first: 258 becomes 0, 0, 1, 2.
inline std::vector<std::uint8_t> DataCommand(std::uint32_t length) {
    return {0x1B,
            0xF9,
            0,
            0,
            0,
            0,
            static_cast<std::uint8_t>(length >> 24),
            static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length),
            0};
}

}  // namespace emulatortest
