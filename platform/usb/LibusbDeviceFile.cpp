// SPDX-License-Identifier: MIT
// A printer on the libusb route: its usbfs node is opened like any device
// file, handed to libusb, and the interface of its printer channel (the one
// usblp would take for a bidirectional printer, UsbDescriptors.h) is claimed
// for the time the file is open. Reads and writes are bulk transfers with the
// same time limit, short counts and errno values as a usblp node gives.

#include <fcntl.h>
#include <libusb.h>
#include <linux/usbdevice_fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/usb/DeviceRoutes.h"
#include "platform/usb/NodeHolder.h"
#include "platform/usb/UsbDescriptors.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Pause after a bulk IN transfer that brought no bytes (a zero-length
// packet), so a device that keeps sending those is not spun on.
constexpr int kEmptyReadPauseMs = 10;
// A bulk IN transfer gets whole packets; an endpoint that reports no packet
// size is read in packets of this many bytes.
constexpr std::size_t kDefaultPacketSize = 512;
// The node's descriptors are read in pieces of this size, up to the limit
// (a configuration's length is a 16-bit number; a printer has one or two).
constexpr std::size_t kDescriptorChunk = 4096;
constexpr std::size_t kMaxDescriptorBytes = 1024 * 1024;

int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// libusb's codes as the errno values the usblp node gives for the same fault.
std::int32_t ErrnoOf(int libusbError) {
    switch (libusbError) {
        case LIBUSB_ERROR_INVALID_PARAM:
            return EINVAL;
        case LIBUSB_ERROR_ACCESS:
            return EACCES;
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND:
            return ENODEV;
        case LIBUSB_ERROR_BUSY:
            return EBUSY;
        case LIBUSB_ERROR_TIMEOUT:
            return ETIMEDOUT;
        case LIBUSB_ERROR_OVERFLOW:
            return EOVERFLOW;
        case LIBUSB_ERROR_PIPE:
            return EPIPE;
        case LIBUSB_ERROR_INTERRUPTED:
            return EINTR;
        case LIBUSB_ERROR_NO_MEM:
            return ENOMEM;
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return EOPNOTSUPP;
        default:
            return EIO;
    }
}

// The raw descriptors of the open usbfs node: a read from its start gives the
// device descriptor and every configuration, as sysfs's descriptors file does.
std::vector<std::uint8_t> ReadDescriptors(int fd) {
    std::vector<std::uint8_t> bytes(kDescriptorChunk);
    std::size_t size = 0;
    while (size < kMaxDescriptorBytes) {
        if (size == bytes.size()) bytes.resize(size + kDescriptorChunk);
        const ssize_t got =
            ::pread(fd, bytes.data() + size, bytes.size() - size, static_cast<off_t>(size));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size += static_cast<std::size_t>(got);
    }
    bytes.resize(size);
    return bytes;
}

// The driver that has an interface, as usbfs names it: "usbfs" for a
// program that claimed it through libusb; empty when none or unknown.
std::string DriverOf(int fd, int interfaceNumber) {
    usbdevfs_getdriver query{};
    query.interface = static_cast<unsigned>(interfaceNumber);
    if (::ioctl(fd, USBDEVFS_GETDRIVER, &query) != 0) return {};
    query.driver[sizeof query.driver - 1] = '\0';
    return query.driver;
}

// Why the printer's interface could not be claimed, and what to do.
std::string BusyProblem(int fd, int interfaceNumber) {
    const std::string fix =
        "stop it (the ipp-usb service: sudo systemctl stop ipp-usb) or wait for its print job "
        "to end, then run the update again";
    struct stat node {};
    const std::string holder = ::fstat(fd, &node) == 0 ? ProcessHoldingNode(node) : std::string();
    if (!holder.empty()) {
        return "another program, " + holder + ", holds the printer's interface; " + fix;
    }
    // usbfs names itself the driver of an interface a program claimed.
    const std::string how = DriverOf(fd, interfaceNumber) == "usbfs" ? " through libusb" : "";
    return "another program holds the printer's interface" + how +
           ", likely the ipp-usb service or the print system's USB backend; " + fix;
}

class LibusbDeviceFile final : public IDeviceFile {
public:
    explicit LibusbDeviceFile(int timeoutMs) : m_timeoutMs(timeoutMs) {}
    ~LibusbDeviceFile() override {
        Close();
        if (m_context != nullptr) libusb_exit(m_context);
    }
    LibusbDeviceFile(const LibusbDeviceFile&) = delete;
    LibusbDeviceFile& operator=(const LibusbDeviceFile&) = delete;

    std::int32_t Open(const std::string& target) override;
    std::int32_t Write(const std::uint8_t* data, std::size_t size, std::size_t& written) override;
    std::int32_t Read(std::uint8_t* data, std::size_t size, std::size_t& received) override;
    void DiscardInput() override { m_pending.clear(); }
    void Close() override;
    std::string OpenProblem() const override { return m_openProblem; }

private:
    std::int32_t StartContext();
    std::int32_t FailureOf(int libusbError) const;
    std::int32_t FindChannel();
    std::int32_t ClaimPrinterInterface();
    std::size_t TakePending(std::uint8_t* data, std::size_t size);
    Clock::time_point Deadline() const {
        return Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    }

    int m_timeoutMs;
    // Made at the first open, so a program that never meets a printer on
    // this route never starts libusb.
    libusb_context* m_context = nullptr;
    int m_fd = -1;
    libusb_device_handle* m_handle = nullptr;
    PrinterChannel m_channel;
    std::string m_openProblem;
    bool m_claimed = false;
    bool m_driverDetached = false;
    // Bytes of a bulk IN transfer beyond what its read asked for: the next
    // read gets them first.
    std::vector<std::uint8_t> m_pending;
    std::vector<std::uint8_t> m_inBuffer;
};

std::int32_t LibusbDeviceFile::StartContext() {
    if (m_context != nullptr) return 0;
    // The file is given its device; libusb need not scan the bus for others.
    // The option is the process's, and files on several threads may start
    // their contexts at once: it is set once.
    static std::once_flag noDiscovery;
    std::call_once(noDiscovery,
                   [] { libusb_set_option(nullptr, LIBUSB_OPTION_NO_DEVICE_DISCOVERY); });
    int rc = libusb_init(&m_context);
    if (rc == LIBUSB_SUCCESS) return 0;
    m_context = nullptr;
    return ErrnoOf(rc);
}

// libusb reports some failures of a device that has gone as plain I/O
// errors (a request that found no device, while opening it): asked of the
// node itself, they are the printer gone, as on a usblp node.
std::int32_t LibusbDeviceFile::FailureOf(int libusbError) const {
    std::int32_t error = ErrnoOf(libusbError);
    if (error != EIO || m_fd < 0) return error;
    usbdevfs_connectinfo info{};
    if (::ioctl(m_fd, USBDEVFS_CONNECTINFO, &info) < 0 && errno == ENODEV) return ENODEV;
    return error;
}

std::int32_t LibusbDeviceFile::Open(const std::string& target) {
    Close();
    m_openProblem.clear();
    m_fd = ::open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) return errno != 0 ? errno : EIO;
    std::int32_t result = StartContext();
    if (result == 0) {
        int rc = libusb_wrap_sys_device(m_context, static_cast<intptr_t>(m_fd), &m_handle);
        if (rc != LIBUSB_SUCCESS) {
            m_handle = nullptr;
            result = FailureOf(rc);
        }
    }
    if (result == 0) result = ClaimPrinterInterface();
    if (result != 0) Close();
    return result;
}

// The channel in the active configuration (the first one, when the device
// cannot say which is active). A device without one is not the printer this
// route lists: the same as a printer gone.
std::int32_t LibusbDeviceFile::FindChannel() {
    const std::vector<std::uint8_t> bytes = ReadDescriptors(m_fd);
    const std::vector<UsbConfiguration> configurations =
        ParseUsbDescriptors(bytes.data(), bytes.size());
    int active = 0;
    if (libusb_get_configuration(m_handle, &active) != LIBUSB_SUCCESS) active = 0;
    const UsbConfiguration* configuration =
        FindConfiguration(configurations, static_cast<std::uint8_t>(active));
    if (configuration == nullptr) return ENODEV;
    std::optional<PrinterChannel> channel = FindPrinterChannel(*configuration);
    if (!channel) return ENODEV;
    m_channel = *channel;
    if (m_channel.inPacketSize == 0) m_channel.inPacketSize = kDefaultPacketSize;
    return 0;
}

// Takes the channel's interface from a kernel driver that holds it (it gets
// it back at Close), claims it, and selects the channel's setting: another
// program may have left the interface on another one. No other interface is
// touched.
std::int32_t LibusbDeviceFile::ClaimPrinterInterface() {
    std::int32_t result = FindChannel();
    if (result != 0) return result;
    const int number = m_channel.interfaceNumber;
    int rc = libusb_kernel_driver_active(m_handle, number);
    if (rc == 1) {
        rc = libusb_detach_kernel_driver(m_handle, number);
        if (rc != LIBUSB_SUCCESS) return FailureOf(rc);
        m_driverDetached = true;
    } else if (rc < 0 && rc != LIBUSB_ERROR_NOT_SUPPORTED) {
        return FailureOf(rc);
    }
    rc = libusb_claim_interface(m_handle, number);
    if (rc == LIBUSB_ERROR_BUSY) m_openProblem = BusyProblem(m_fd, number);
    if (rc != LIBUSB_SUCCESS) return FailureOf(rc);
    m_claimed = true;
    if (m_channel.altSettingCount > 1) {
        rc = libusb_set_interface_alt_setting(m_handle, number, m_channel.altSetting);
        if (rc != LIBUSB_SUCCESS) return FailureOf(rc);
    }
    return 0;
}

void LibusbDeviceFile::Close() {
    m_pending.clear();
    if (m_handle != nullptr) {
        // A printer that is gone refuses both; there is nothing left to undo.
        if (m_claimed) libusb_release_interface(m_handle, m_channel.interfaceNumber);
        if (m_driverDetached) libusb_attach_kernel_driver(m_handle, m_channel.interfaceNumber);
        libusb_close(m_handle);  // leaves the descriptor open
    }
    m_handle = nullptr;
    m_claimed = false;
    m_driverDetached = false;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

std::int32_t LibusbDeviceFile::Write(const std::uint8_t* data, std::size_t size,
                                     std::size_t& written) {
    written = 0;
    if (m_handle == nullptr) return EBADF;
    const auto deadline = Deadline();
    while (written < size) {
        const int left = RemainingMs(deadline);
        if (left == 0) return 0;  // the short count tells the caller
        const int length = static_cast<int>(std::min<std::size_t>(size - written, INT_MAX));
        int moved = 0;
        // libusb only reads from the buffer of an OUT transfer.
        int rc = libusb_bulk_transfer(m_handle, m_channel.outEndpoint,
                                      const_cast<std::uint8_t*>(data + written), length, &moved,
                                      static_cast<unsigned>(left));
        written += static_cast<std::size_t>(std::max(moved, 0));
        if (rc == LIBUSB_ERROR_TIMEOUT) return 0;
        if (rc != LIBUSB_SUCCESS && rc != LIBUSB_ERROR_INTERRUPTED) return FailureOf(rc);
    }
    return 0;
}

std::size_t LibusbDeviceFile::TakePending(std::uint8_t* data, std::size_t size) {
    const std::size_t count = std::min(size, m_pending.size());
    std::copy_n(m_pending.begin(), count, data);
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

std::int32_t LibusbDeviceFile::Read(std::uint8_t* data, std::size_t size, std::size_t& received) {
    received = 0;
    if (m_handle == nullptr) return EBADF;
    received = TakePending(data, size);
    const auto deadline = Deadline();
    const std::size_t packet = m_channel.inPacketSize;
    while (received < size) {
        const int left = RemainingMs(deadline);
        if (left == 0) return 0;  // the short count tells the caller
        // Whole packets: a reply longer than this read is kept, not lost.
        const std::size_t want = size - received;
        const std::size_t packets =
            std::min<std::size_t>((want + packet - 1) / packet, INT_MAX / packet);
        m_inBuffer.resize(packets * packet);
        int moved = 0;
        int rc = libusb_bulk_transfer(m_handle, m_channel.inEndpoint, m_inBuffer.data(),
                                      static_cast<int>(m_inBuffer.size()), &moved,
                                      static_cast<unsigned>(left));
        const std::size_t arrived = static_cast<std::size_t>(std::max(moved, 0));
        const std::size_t used = std::min(arrived, want);
        std::copy_n(m_inBuffer.begin(), used, data + received);
        received += used;
        m_pending.insert(m_pending.end(), m_inBuffer.begin() + static_cast<std::ptrdiff_t>(used),
                         m_inBuffer.begin() + static_cast<std::ptrdiff_t>(arrived));
        if (rc == LIBUSB_ERROR_TIMEOUT) return 0;
        if (rc != LIBUSB_SUCCESS && rc != LIBUSB_ERROR_INTERRUPTED) return FailureOf(rc);
        if (arrived == 0) ::poll(nullptr, 0, std::min(kEmptyReadPauseMs, RemainingMs(deadline)));
    }
    return 0;
}

}  // namespace

std::unique_ptr<IDeviceFile> MakeLibusbDeviceFile(int timeoutMs) {
    return std::make_unique<LibusbDeviceFile>(timeoutMs);
}

}  // namespace platform
