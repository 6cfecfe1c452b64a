// SPDX-License-Identifier: MIT
// A printer's device node, opened non-blocking and waited on with poll: the
// usblp driver has no write time-out of its own, so a blocking write to a
// printer that stopped taking data would never return.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

#include "platform/usb/DeviceRoutes.h"
#include "platform/usb/NodeHolder.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Pause after a read that returned no bytes without any hang-up, so a device
// that keeps reporting "readable" with nothing to read is not spun on.
constexpr int kEmptyReadPauseMs = 10;

// Stale input is dropped in reads of this size, up to this many bytes.
constexpr std::size_t kDiscardChunk = 4096;
constexpr std::size_t kMaxDiscardBytes = std::size_t{1024} * 1024;

enum class Wait { kReady, kTimeUp, kHangUp };

// usblp lets one file at a time open its node: why another one has it, and
// what to do.
std::string BusyProblem(const std::string& target) {
    struct stat node {};
    const std::string holder = ::stat(target.c_str(), &node) == 0 ? ProcessHoldingNode(node) : "";
    return (holder.empty() ? std::string("another program") : "another program, " + holder + ",") +
           " has the printer's node open (a print job, or another tool talking to the printer): "
           "wait until it has ended, or stop it, then run the update again";
}

int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the node is ready for events, reports a hang-up or an error,
// or the deadline passes. A failed poll's errno goes to error. whileWaiting,
// when given, runs once if the node is not ready at the first look, before
// the wait itself: work that then costs no time.
Wait WaitFor(int fd, short events, Clock::time_point deadline, std::int32_t& error,
             const std::function<void()>* whileWaiting = nullptr) {
    for (;;) {
        int left = RemainingMs(deadline);
        if (left == 0) return Wait::kTimeUp;
        if (whileWaiting != nullptr) left = 0;
        pollfd entry{fd, events, 0};
        int rc = ::poll(&entry, 1, left);
        if (rc < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return Wait::kHangUp;
        }
        if (rc == 0) {
            if (whileWaiting != nullptr) (*whileWaiting)();
            whileWaiting = nullptr;
            continue;  // the loop tests the deadline
        }
        if ((entry.revents & POLLNVAL) != 0) {
            error = EBADF;
            return Wait::kHangUp;
        }
        if ((entry.revents & (POLLHUP | POLLERR)) != 0) {
            error = EIO;
            return Wait::kHangUp;
        }
        if ((entry.revents & events) != 0) return Wait::kReady;
    }
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

class PosixDeviceFile final : public IDeviceFile {
public:
    explicit PosixDeviceFile(int timeoutMs) : m_timeoutMs(timeoutMs) {}
    ~PosixDeviceFile() override { Close(); }

    std::int32_t Open(const std::string& target) override {
        Close();
        m_openProblem.clear();
        m_fd = ::open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd >= 0) return 0;
        const std::int32_t error = errno != 0 ? errno : EIO;
        if (error == EBUSY) m_openProblem = BusyProblem(target);
        return error;
    }

    std::string OpenProblem() const override { return m_openProblem; }

    std::int32_t Write(const std::uint8_t* data, std::size_t size, std::size_t& written) override;
    std::int32_t WriteUsingWait(const std::uint8_t* data, std::size_t size, std::size_t& written,
                                const std::function<void()>& whileBusy) override;
    std::int32_t Read(std::uint8_t* data, std::size_t size, std::size_t& received) override;
    void DiscardInput() override;

    void Close() override {
        if (m_fd >= 0) ::close(m_fd);  // no retry on EINTR: the descriptor is gone on Linux
        m_fd = -1;
    }

private:
    std::int32_t HandOver(const std::uint8_t* data, std::size_t size, Clock::time_point deadline,
                          std::size_t& written, std::size_t& lastTaken) const;
    std::int32_t AwaitLastWrite(Clock::time_point deadline, std::size_t lastTaken,
                                std::size_t& written, const std::function<void()>* whileBusy) const;
    Clock::time_point Deadline() const {
        return Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    }

    int m_timeoutMs;
    int m_fd = -1;
    std::string m_openProblem;
};

std::int32_t PosixDeviceFile::Write(const std::uint8_t* data, std::size_t size,
                                    std::size_t& written) {
    return WriteUsingWait(data, size, written, {});
}

std::int32_t PosixDeviceFile::WriteUsingWait(const std::uint8_t* data, std::size_t size,
                                             std::size_t& written,
                                             const std::function<void()>& whileBusy) {
    const auto deadline = Deadline();
    std::size_t lastTaken = 0;
    const std::int32_t result = HandOver(data, size, deadline, written, lastTaken);
    // An error, or a time-out that the short count tells the caller.
    if (result != 0 || written < size) return result;
    return AwaitLastWrite(deadline, lastTaken, written, whileBusy ? &whileBusy : nullptr);
}

// Writes until the device has been handed every byte; lastTaken is what the
// last write took.
std::int32_t PosixDeviceFile::HandOver(const std::uint8_t* data, std::size_t size,
                                       Clock::time_point deadline, std::size_t& written,
                                       std::size_t& lastTaken) const {
    written = 0;
    if (m_fd < 0) return EBADF;
    bool hungUp = false;
    while (written < size) {
        ssize_t n = ::write(m_fd, data + written, size - written);
        if (n > 0) {
            lastTaken = static_cast<std::size_t>(n);
            written += lastTaken;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && !WouldBlock(errno)) return errno;
        if (hungUp) return EIO;
        std::int32_t error = 0;
        Wait wait = WaitFor(m_fd, POLLOUT, deadline, error);
        if (wait == Wait::kTimeUp) return 0;
        if (wait == Wait::kHangUp) {
            if (error != EIO) return error;
            hungUp = true;  // one more write reports the device's own error
        }
    }
    return 0;
}

// A non-blocking write to usblp returns once its last block is submitted,
// and closing the device cancels a block still in flight. So the write is
// done only when the device is writable again; a last block that does not
// finish in time is not counted as written.
std::int32_t PosixDeviceFile::AwaitLastWrite(Clock::time_point deadline, std::size_t lastTaken,
                                             std::size_t& written,
                                             const std::function<void()>* whileBusy) const {
    if (lastTaken == 0) return 0;
    std::int32_t error = 0;
    Wait wait = WaitFor(m_fd, POLLOUT, deadline, error, whileBusy);
    if (wait == Wait::kHangUp) return error;
    if (wait == Wait::kTimeUp) written -= lastTaken;
    return 0;
}

std::int32_t PosixDeviceFile::Read(std::uint8_t* data, std::size_t size, std::size_t& received) {
    received = 0;
    if (m_fd < 0) return EBADF;
    const auto deadline = Deadline();
    bool hungUp = false;
    while (received < size) {
        ssize_t n = ::read(m_fd, data + received, size - received);
        if (n > 0) {
            received += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && !WouldBlock(errno)) return errno;
        if (hungUp) return EIO;
        std::int32_t error = 0;
        Wait wait = WaitFor(m_fd, POLLIN, deadline, error);
        if (wait == Wait::kTimeUp) return 0;  // the short count tells the caller
        if (wait == Wait::kHangUp) {
            if (error != EIO) return error;
            // Bytes that arrived before the hang-up are still delivered;
            // once they are drained the hang-up is the read's error.
            hungUp = true;
        } else if (n == 0) {
            // usblp can complete a read with no bytes; more may follow.
            ::poll(nullptr, 0, std::min(kEmptyReadPauseMs, RemainingMs(deadline)));
        }
    }
    return 0;
}

// Reads without waiting until nothing is left. Bounded, so a device that
// never stops sending cannot hold the command back: what still arrives after
// that is as stale as a late reply, which no check can tell from a real one.
void PosixDeviceFile::DiscardInput() {
    if (m_fd < 0) return;
    std::uint8_t buffer[kDiscardChunk];
    for (std::size_t dropped = 0; dropped < kMaxDiscardBytes;) {
        ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        dropped += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::unique_ptr<IDeviceFile> MakeNodeDeviceFile(int timeoutMs) {
    return std::make_unique<PosixDeviceFile>(timeoutMs);
}

}  // namespace platform
