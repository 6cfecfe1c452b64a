// SPDX-License-Identifier: MIT
// The device file on a pseudo-terminal standing in for a printer node: the
// test holds the printer's end and the device file opens the node by path,
// with a short time-out so a silent printer ends a read or write quickly.

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/usb/DeviceFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kShortTimeoutMs = 200;

// A raw pseudo-terminal: printerEnd is the master the test plays the printer
// on, nodePath the node the device file opens.
class PrinterPty {
public:
    PrinterPty() {
        m_printerEnd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (m_printerEnd < 0 || ::grantpt(m_printerEnd) != 0 || ::unlockpt(m_printerEnd) != 0) {
            return;
        }
        nodePath = ::ptsname(m_printerEnd);
        // Held open so the node stays in raw mode between opens.
        m_holder = ::open(nodePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode{};
        if (m_holder >= 0 && ::tcgetattr(m_holder, &mode) == 0) {
            ::cfmakeraw(&mode);
            ::tcsetattr(m_holder, TCSANOW, &mode);
        }
    }
    ~PrinterPty() {
        CloseReadEnd();
        if (m_holder >= 0) ::close(m_holder);
    }
    bool Ready() const { return m_printerEnd >= 0 && m_holder >= 0; }

    void Send(const Bytes& bytes) const {
        ASSERT_EQ(::write(m_printerEnd, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    Bytes ReceiveAll() const {
        Bytes all;
        std::uint8_t buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(m_printerEnd, buffer, sizeof buffer)) > 0) {
            all.insert(all.end(), buffer, buffer + n);
        }
        return all;
    }
    // The printer goes away: the node hangs up.
    void CloseReadEnd() {
        if (m_printerEnd >= 0) ::close(m_printerEnd);
        m_printerEnd = -1;
    }

    std::string nodePath;

private:
    int m_printerEnd = -1;
    int m_holder = -1;
};

Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return bytes;
}

TEST(PosixDeviceFile, ReadGathersWhatArrivesWithinTheTime) {
    const struct {
        const char* description;
        std::size_t sent;
        bool hangUp;
        std::size_t asked;
        bool fails;  // a nonzero code instead of a count
        std::size_t received;
    } cases[] = {
        {"whole reply", 15, false, 15, false, 15},
        {"more than asked stays for the next read", 20, false, 15, false, 15},
        {"short reply ends with the time-out", 5, false, 15, false, 5},
        {"silent printer", 0, false, 36, false, 0},
        {"printer gone", 0, true, 36, true, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.description);
        PrinterPty pty;
        ASSERT_TRUE(pty.Ready());
        auto device = platform::MakeSystemDeviceFile(kShortTimeoutMs);
        ASSERT_EQ(device->Open(pty.nodePath), 0);
        const Bytes reply = Pattern(row.sent);
        if (row.sent > 0) pty.Send(reply);
        if (row.hangUp) pty.CloseReadEnd();

        Bytes buffer(row.asked, 0xEE);
        std::size_t received = 99;
        std::int32_t result = device->Read(buffer.data(), buffer.size(), received);
        EXPECT_EQ(result != 0, row.fails) << std::strerror(result);
        EXPECT_EQ(received, row.received);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + received),
                  Bytes(reply.begin(), reply.begin() + received));
        device->Close();
    }
}

TEST(PosixDeviceFile, WriteGoesOnUntilTakenOrTimeUp) {
    const struct {
        const char* description;
        std::size_t size;
        bool hangUp;
        bool fails;
        bool allTaken;
    } cases[] = {
        {"command bytes", 7, false, false, true},
        {"one chunk", 4096, false, false, true},
        // Nobody reads: the node's buffer fills and the time runs out.
        {"more than the node buffers", 4 << 20, false, false, false},
        {"printer gone", 7, true, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.description);
        PrinterPty pty;
        ASSERT_TRUE(pty.Ready());
        auto device = platform::MakeSystemDeviceFile(kShortTimeoutMs);
        ASSERT_EQ(device->Open(pty.nodePath), 0);
        if (row.hangUp) pty.CloseReadEnd();

        const Bytes data = Pattern(row.size);
        std::size_t written = 99;
        std::int32_t result = device->Write(data.data(), data.size(), written);
        EXPECT_EQ(result != 0, row.fails) << std::strerror(result);
        EXPECT_EQ(written == row.size, row.allTaken) << written;
        EXPECT_LE(written, row.size);
        if (row.allTaken) {
            EXPECT_EQ(pty.ReceiveAll(), data);
        }
        device->Close();
    }
}

// A FIFO standing in for a node that takes a block at a time: a write that
// fills it leaves the "printer" busy with its bytes.
class BusyNode {
public:
    BusyNode() {
        char folder[] = "/tmp/usbrefirm-busy-XXXXXX";
        if (::mkdtemp(folder) == nullptr) return;
        m_folder = folder;
        path = m_folder + "/lp0";
        if (::mkfifo(path.c_str(), 0600) != 0) return;
        m_printerEnd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_printerEnd >= 0)
            capacity = static_cast<std::size_t>(::fcntl(m_printerEnd, F_GETPIPE_SZ));
    }
    ~BusyNode() {
        if (m_printerEnd >= 0) ::close(m_printerEnd);
        if (!path.empty()) ::unlink(path.c_str());
        if (!m_folder.empty()) ::rmdir(m_folder.c_str());
    }
    bool Ready() const { return m_printerEnd >= 0 && capacity > 0; }
    std::size_t Drain() const {
        std::size_t total = 0;
        std::uint8_t buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(m_printerEnd, buffer, sizeof buffer)) > 0)
            total += static_cast<std::size_t>(n);
        return total;
    }

    std::string path;
    std::size_t capacity = 0;

private:
    std::string m_folder;
    int m_printerEnd = -1;
};

// The work of a write that can use the wait runs once, and only where the
// node has taken every byte but is still busy with them; the wait then sees
// what the work did. A node that is ready again at once, or a failed write,
// runs nothing.
TEST(PosixDeviceFile, WriteUsingWaitWorksOnlyWhileTheNodeIsBusy) {
    BusyNode node;
    ASSERT_TRUE(node.Ready());
    const struct {
        const char* description;
        std::size_t size;
        bool workTakesTheBytes;
        int runs;
        bool allTaken;
    } cases[] = {
        {"ready again at once", 7, true, 0, true},
        {"busy, then the printer takes the block", node.capacity, true, 1, true},
        // The block never finishes within the time: it is not counted.
        {"busy until the time is up", node.capacity, false, 1, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.description);
        auto device = platform::MakeSystemDeviceFile(kShortTimeoutMs);
        ASSERT_EQ(device->Open(node.path), 0);
        const Bytes data = Pattern(row.size);
        int runs = 0;
        std::size_t taken = 0;
        std::size_t written = 99;
        const std::int32_t result = device->WriteUsingWait(data.data(), data.size(), written, [&] {
            ++runs;
            if (row.workTakesTheBytes) taken += node.Drain();
        });
        EXPECT_EQ(result, 0) << std::strerror(result);
        EXPECT_EQ(runs, row.runs);
        EXPECT_EQ(written == row.size, row.allTaken) << written;
        taken += node.Drain();
        EXPECT_EQ(taken, row.size);
        device->Close();
    }
    auto closed = platform::MakeSystemDeviceFile(kShortTimeoutMs);
    std::uint8_t byte = 0;
    std::size_t count = 99;
    int runs = 0;
    EXPECT_EQ(closed->WriteUsingWait(&byte, 1, count, [&] { ++runs; }), EBADF);
    EXPECT_EQ(runs, 0);
}

TEST(PosixDeviceFile, FailuresGiveErrno) {
    auto device = platform::MakeSystemDeviceFile(kShortTimeoutMs);
    EXPECT_EQ(device->Open("/nonexistent/usb/lp0"), ENOENT);
    std::uint8_t byte = 0;
    std::size_t count = 99;
    EXPECT_EQ(device->Write(&byte, 1, count), EBADF);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(device->Read(&byte, 1, count), EBADF);
    EXPECT_EQ(count, 0u);
}

}  // namespace
