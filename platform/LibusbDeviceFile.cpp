// A printer on the libusb route: its usbfs node is opened like any device
// file, handed to libusb, and the printer-class interface is claimed for the
// time the file is open. Reads and writes are bulk transfers with the same
// time limit, short counts and errno values as a usblp node gives.

#include <fcntl.h>
#include <libusb.h>
#include <linux/usbdevice_fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <vector>

#include "platform/DeviceRoutes.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kPrinterClass = LIBUSB_CLASS_PRINTER;
// Pause after a bulk IN transfer that brought no bytes (a zero-length
// packet), so a device that keeps sending those is not spun on.
constexpr int kEmptyReadPauseMs = 10;
// A bulk IN transfer gets whole packets; an endpoint that reports no packet
// size is read in packets of this many bytes.
constexpr std::size_t kDefaultPacketSize = 512;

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

// The printer-class interface the file talks through.
struct PrinterInterface {
    int number = -1;
    int altSetting = 0;
    std::uint8_t outEndpoint = 0;
    std::uint8_t inEndpoint = 0;
    std::size_t inPacketSize = kDefaultPacketSize;
};

bool IsBulk(const libusb_endpoint_descriptor& endpoint) {
    return (endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK;
}

// A printer-class alternate setting with a bulk OUT and a bulk IN endpoint.
bool ReadAltSetting(const libusb_interface_descriptor& setting, PrinterInterface& found) {
    if (setting.bInterfaceClass != kPrinterClass) return false;
    PrinterInterface candidate;
    for (int i = 0; i < setting.bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& endpoint = setting.endpoint[i];
        if (!IsBulk(endpoint)) continue;
        if ((endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
            if (candidate.inEndpoint != 0) continue;
            candidate.inEndpoint = endpoint.bEndpointAddress;
            if (endpoint.wMaxPacketSize != 0) candidate.inPacketSize = endpoint.wMaxPacketSize;
        } else if (candidate.outEndpoint == 0) {
            candidate.outEndpoint = endpoint.bEndpointAddress;
        }
    }
    if (candidate.inEndpoint == 0 || candidate.outEndpoint == 0) return false;
    candidate.number = setting.bInterfaceNumber;
    candidate.altSetting = setting.bAlternateSetting;
    found = candidate;
    return true;
}

// The first printer-class interface and alternate setting with both
// endpoints, in the active configuration (or the first one, when the active
// one cannot be asked).
bool FindPrinterInterface(libusb_device* device, PrinterInterface& found) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS &&
        libusb_get_config_descriptor(device, 0, &config) != LIBUSB_SUCCESS) {
        return false;
    }
    bool ok = false;
    for (int i = 0; i < config->bNumInterfaces && !ok; ++i) {
        const libusb_interface& interface = config->interface[i];
        for (int alt = 0; alt < interface.num_altsetting && !ok; ++alt) {
            ok = ReadAltSetting(interface.altsetting[alt], found);
        }
    }
    libusb_free_config_descriptor(config);
    return ok;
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

private:
    std::int32_t StartContext();
    std::int32_t FailureOf(int libusbError) const;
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
    PrinterInterface m_interface;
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
    libusb_set_option(nullptr, LIBUSB_OPTION_NO_DEVICE_DISCOVERY);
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

// Takes the printer-class interface from a kernel driver that holds it (it
// gets it back at Close) and claims it. A device without one is not the
// printer this route lists: the same as a printer gone.
std::int32_t LibusbDeviceFile::ClaimPrinterInterface() {
    if (!FindPrinterInterface(libusb_get_device(m_handle), m_interface)) return ENODEV;
    const int number = m_interface.number;
    int rc = libusb_kernel_driver_active(m_handle, number);
    if (rc == 1) {
        rc = libusb_detach_kernel_driver(m_handle, number);
        if (rc != LIBUSB_SUCCESS) return FailureOf(rc);
        m_driverDetached = true;
    } else if (rc < 0 && rc != LIBUSB_ERROR_NOT_SUPPORTED) {
        return FailureOf(rc);
    }
    rc = libusb_claim_interface(m_handle, number);
    if (rc != LIBUSB_SUCCESS) return FailureOf(rc);
    m_claimed = true;
    if (m_interface.altSetting != 0) {
        rc = libusb_set_interface_alt_setting(m_handle, number, m_interface.altSetting);
        if (rc != LIBUSB_SUCCESS) return FailureOf(rc);
    }
    return 0;
}

void LibusbDeviceFile::Close() {
    m_pending.clear();
    if (m_handle != nullptr) {
        // A printer that is gone refuses both; there is nothing left to undo.
        if (m_claimed) libusb_release_interface(m_handle, m_interface.number);
        if (m_driverDetached) libusb_attach_kernel_driver(m_handle, m_interface.number);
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
        int rc = libusb_bulk_transfer(m_handle, m_interface.outEndpoint,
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
    const std::size_t packet = m_interface.inPacketSize;
    while (received < size) {
        const int left = RemainingMs(deadline);
        if (left == 0) return 0;  // the short count tells the caller
        // Whole packets: a reply longer than this read is kept, not lost.
        const std::size_t want = size - received;
        const std::size_t packets =
            std::min<std::size_t>((want + packet - 1) / packet, INT_MAX / packet);
        m_inBuffer.resize(packets * packet);
        int moved = 0;
        int rc = libusb_bulk_transfer(m_handle, m_interface.inEndpoint, m_inBuffer.data(),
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
