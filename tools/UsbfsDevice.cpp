// The usbfs node of an emulated printer, on umockdev's ioctl hook. Bulk OUT
// URBs complete at once with the bytes the printer took (or stay in flight
// while it takes none, until the program discards them); bulk IN URBs
// complete as soon as reply bytes wait, else when they arrive.

#include "tools/UsbfsDevice.h"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

namespace emulator {
namespace {

constexpr std::uint8_t kOutEndpoint = 0x01;
constexpr std::uint8_t kInEndpoint = 0x82;
constexpr std::uint8_t kDirectionIn = 0x80;
constexpr std::uint16_t kMaxPacket = 512;
constexpr std::uint8_t kConfigurationValue = 1;
constexpr std::uint8_t kBidirectionalProtocol = 2;
constexpr std::uint8_t kRequestGetConfiguration = 0x08;
constexpr std::uint8_t kDeviceToHost = 0x80;
constexpr int kHighSpeed = 3;  // USB_SPEED_HIGH
constexpr std::uint32_t kCapabilities =
    USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
    USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
constexpr const char* kUserSpaceDriver = "usbfs";
// libusb polls a usbfs node that is a plain file in the testbed, which is
// always ready: after a reap that found nothing, the next empty one waits
// this long, so a program waiting for a reply does not spin on the hook.
constexpr std::chrono::microseconds kEmptyReapPause{300};

void AppendWord(std::vector<std::uint8_t>& bytes, std::uint16_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
}

// The URB status a failed bulk transfer ends with, for the errno the
// program should see: libusb turns EPIPE into a stall, ENODEV into a device
// gone, and every other bus error into EIO.
int UrbStatusFor(int error) {
    if (error == EPIPE || error == ENODEV || error == EOVERFLOW) return -error;
    return -EPROTO;
}

// A request's argument struct, resolved from the program's memory.
UMockdevIoctlData* Resolve(UMockdevIoctlData* argument, std::size_t size) {
    return umockdev_ioctl_data_resolve(argument, 0, size, nullptr);
}

usbdevfs_urb* UrbOf(UMockdevIoctlData* data) { return reinterpret_cast<usbdevfs_urb*>(data->data); }

}  // namespace

UsbfsDevice::UsbfsDevice(std::mutex& lock, UsbPrinterSide& printer, std::string kernelDriver,
                         std::uint8_t interfaceClass)
    : m_lock(lock),
      m_printer(printer),
      m_kernelDriver(std::move(kernelDriver)),
      m_interfaceClass(interfaceClass) {
    m_counts.driverBound = !m_kernelDriver.empty();
}

UsbfsDevice::~UsbfsDevice() {
    for (Urb& urb : m_flying) umockdev_ioctl_data_unref(urb.data);
    for (Urb& urb : m_done) umockdev_ioctl_data_unref(urb.data);
    if (m_hook != nullptr) g_object_unref(m_hook);
}

std::vector<std::uint8_t> UsbfsDevice::Descriptors(std::uint16_t vendorId, std::uint16_t productId,
                                                   std::uint8_t interfaceClass) {
    std::vector<std::uint8_t> bytes = {18, 1};  // device
    AppendWord(bytes, 0x0200);                  // USB 2.0
    bytes.insert(bytes.end(), {0, 0, 0, 64});
    AppendWord(bytes, vendorId);
    AppendWord(bytes, productId);
    AppendWord(bytes, 0x0100);
    bytes.insert(bytes.end(), {1, 2, 3, 1});
    const std::uint16_t total = 9 + 9 + 7 + 7;
    bytes.insert(bytes.end(), {9, 2});  // configuration
    AppendWord(bytes, total);
    bytes.insert(bytes.end(), {1, kConfigurationValue, 0, 0xC0, 1});
    bytes.insert(bytes.end(), {9, 4, 0, 0, 2, interfaceClass, 1, kBidirectionalProtocol, 0});
    for (std::uint8_t endpoint : {kOutEndpoint, kInEndpoint}) {
        bytes.insert(bytes.end(), {7, 5, endpoint, 2});  // bulk
        AppendWord(bytes, kMaxPacket);
        bytes.push_back(0);
    }
    return bytes;
}

bool UsbfsDevice::Attach(UMockdevTestbed* testbed, const std::string& node, int deviceNumber,
                         std::string* error) {
    m_deviceNumber = deviceNumber;
    if (m_hook == nullptr) {
        m_hook = umockdev_ioctl_base_new();
        g_signal_connect(m_hook, "handle-ioctl", G_CALLBACK(&UsbfsDevice::OnIoctl), this);
    }
    GError* failure = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, node.c_str(), m_hook, &failure)) {
        if (error != nullptr) {
            *error = "umockdev could not hook " + node + ": " +
                     (failure != nullptr ? failure->message : "unknown error");
        }
        g_clear_error(&failure);
        return false;
    }
    return true;
}

gboolean UsbfsDevice::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* device = static_cast<UsbfsDevice*>(self);
    bool pause = false;
    gboolean handled = FALSE;
    {
        std::lock_guard lock(device->m_lock);
        handled = device->HandleIoctl(client) ? TRUE : FALSE;
        pause = device->m_emptyReaps > 1;
    }
    if (pause) std::this_thread::sleep_for(kEmptyReapPause);
    return handled;
}

bool UsbfsDevice::HandleIoctl(UMockdevIoctlClient* client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    if (request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB) m_emptyReaps = 0;
    if (m_gone && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB &&
        request != USBDEVFS_RELEASEINTERFACE && request != USBDEVFS_IOCTL) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* caps = Resolve(argument, sizeof(std::uint32_t));
            std::memcpy(caps->data, &kCapabilities, sizeof kCapabilities);
            umockdev_ioctl_client_complete(client, 0, 0);
            umockdev_ioctl_data_unref(caps);
            return true;
        }
        case USBDEVFS_CONNECTINFO: {
            UMockdevIoctlData* info = Resolve(argument, sizeof(usbdevfs_connectinfo));
            reinterpret_cast<usbdevfs_connectinfo*>(info->data)->devnum =
                static_cast<unsigned>(m_deviceNumber);
            reinterpret_cast<usbdevfs_connectinfo*>(info->data)->slow = 0;
            umockdev_ioctl_client_complete(client, 0, 0);
            umockdev_ioctl_data_unref(info);
            return true;
        }
        case USBDEVFS_GET_SPEED:
            umockdev_ioctl_client_complete(client, kHighSpeed, 0);
            return true;
        case USBDEVFS_CONTROL:
            Control(client, argument);
            return true;
        case USBDEVFS_GETDRIVER:
            GetDriver(client, argument);
            return true;
        case USBDEVFS_IOCTL:
            DriverRequest(client, argument);
            return true;
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE:
            Claim(client, request == USBDEVFS_CLAIMINTERFACE);
            return true;
        case USBDEVFS_SUBMITURB:
            Submit(client, argument);
            return true;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            Reap(client, argument);
            return true;
        case USBDEVFS_DISCARDURB:
            Discard(client, argument);
            return true;
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESETEP:
        case USBDEVFS_RESET:
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        default:
            return false;
    }
}

// Only the request libusb makes for a device it was handed: the active
// configuration. Anything else stalls, as a printer's control endpoint would.
void UsbfsDevice::Control(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    UMockdevIoctlData* transfer = Resolve(argument, sizeof(usbdevfs_ctrltransfer));
    auto* control = reinterpret_cast<usbdevfs_ctrltransfer*>(transfer->data);
    if (control->bRequestType != kDeviceToHost || control->bRequest != kRequestGetConfiguration ||
        control->wLength < 1) {
        umockdev_ioctl_client_complete(client, -1, EPIPE);
        umockdev_ioctl_data_unref(transfer);
        return;
    }
    UMockdevIoctlData* data =
        umockdev_ioctl_data_resolve(transfer, offsetof(usbdevfs_ctrltransfer, data), 1, nullptr);
    if (data != nullptr) data->data[0] = kConfigurationValue;
    umockdev_ioctl_client_complete(client, 1, 0);
    if (data != nullptr) umockdev_ioctl_data_unref(data);
    umockdev_ioctl_data_unref(transfer);
}

void UsbfsDevice::GetDriver(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    UMockdevIoctlData* query = Resolve(argument, sizeof(usbdevfs_getdriver));
    auto* driver = reinterpret_cast<usbdevfs_getdriver*>(query->data);
    std::string name = m_heldElsewhere        ? kUserSpaceDriver
                       : m_counts.driverBound ? m_kernelDriver
                                              : std::string();
    if (name.empty()) {
        umockdev_ioctl_client_complete(client, -1, ENODATA);
    } else {
        std::snprintf(driver->driver, sizeof driver->driver, "%s", name.c_str());
        umockdev_ioctl_client_complete(client, 0, 0);
    }
    umockdev_ioctl_data_unref(query);
}

// Detaching and re-attaching the kernel driver; every attempt is counted,
// also those of a device that has gone.
void UsbfsDevice::DriverRequest(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    UMockdevIoctlData* wrapped = Resolve(argument, sizeof(usbdevfs_ioctl));
    const int code = reinterpret_cast<usbdevfs_ioctl*>(wrapped->data)->ioctl_code;
    umockdev_ioctl_data_unref(wrapped);
    if (code == static_cast<int>(USBDEVFS_DISCONNECT)) {
        ++m_counts.driverDetaches;
        if (m_gone) return umockdev_ioctl_client_complete(client, -1, ENODEV);
        if (!m_counts.driverBound) return umockdev_ioctl_client_complete(client, -1, ENODATA);
        m_counts.driverBound = false;
        umockdev_ioctl_client_complete(client, 0, 0);
    } else if (code == static_cast<int>(USBDEVFS_CONNECT)) {
        ++m_counts.driverReattaches;
        if (m_gone) return umockdev_ioctl_client_complete(client, -1, ENODEV);
        if (m_kernelDriver.empty()) return umockdev_ioctl_client_complete(client, 0, 0);
        if (m_counts.claimed) return umockdev_ioctl_client_complete(client, -1, EBUSY);
        m_counts.driverBound = true;
        umockdev_ioctl_client_complete(client, 1, 0);
    } else {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
    }
}

void UsbfsDevice::Claim(UMockdevIoctlClient* client, bool claim) {
    if (!claim) {
        ++m_counts.releases;
        const bool wasClaimed = m_counts.claimed;
        m_counts.claimed = false;
        if (m_gone) return umockdev_ioctl_client_complete(client, -1, ENODEV);
        if (!wasClaimed) return umockdev_ioctl_client_complete(client, -1, EINVAL);
        m_printer.InterfaceReleased();
        return umockdev_ioctl_client_complete(client, 0, 0);
    }
    if (m_heldElsewhere || m_counts.driverBound) {
        return umockdev_ioctl_client_complete(client, -1, EBUSY);
    }
    ++m_counts.claims;
    m_counts.claimed = true;
    umockdev_ioctl_client_complete(client, 0, 0);
}

void UsbfsDevice::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    UMockdevIoctlData* data = Resolve(argument, sizeof(usbdevfs_urb));
    usbdevfs_urb* urb = UrbOf(data);
    if (urb->type != USBDEVFS_URB_TYPE_BULK || !m_counts.claimed) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        umockdev_ioctl_data_unref(data);
        return;
    }
    // Points the URB's buffer at a local copy, written back at the reap.
    UMockdevIoctlData* buffer = nullptr;
    if (urb->buffer_length > 0) {
        buffer = umockdev_ioctl_data_resolve(data, offsetof(usbdevfs_urb, buffer),
                                             static_cast<gsize>(urb->buffer_length), nullptr);
    }
    urb->actual_length = 0;
    urb->status = 0;
    Urb entry{data, (urb->endpoint & kDirectionIn) != 0};
    if (entry.in) {
        if (FillIn(entry)) {
            m_done.push_back(entry);
        } else {
            m_flying.push_back(entry);
        }
    } else {
        auto* bytes = static_cast<const std::uint8_t*>(urb->buffer);
        UsbPrinterSide::OutResult result =
            m_printer.TakeOut(bytes, static_cast<std::size_t>(std::max(urb->buffer_length, 0)));
        urb->actual_length = static_cast<int>(result.taken);
        if (result.error != 0) {
            Complete(entry, UrbStatusFor(result.error));
        } else if (result.stalled && urb->actual_length < urb->buffer_length) {
            m_flying.push_back(entry);  // until the program gives up on it
        } else {
            Complete(entry, 0);
        }
    }
    umockdev_ioctl_client_complete(client, 0, 0);
    if (buffer != nullptr) umockdev_ioctl_data_unref(buffer);
}

bool UsbfsDevice::FillIn(Urb& urb) {
    usbdevfs_urb* fields = UrbOf(urb.data);
    if (fields->buffer_length <= 0) return false;
    std::size_t got = m_printer.TakeIn(static_cast<std::uint8_t*>(fields->buffer),
                                       static_cast<std::size_t>(fields->buffer_length));
    if (got == 0) return false;
    fields->actual_length = static_cast<int>(got);
    fields->status = 0;
    return true;
}

void UsbfsDevice::ReplyReady() {
    auto waiting =
        std::find_if(m_flying.begin(), m_flying.end(), [](const Urb& u) { return u.in; });
    if (waiting == m_flying.end()) return;
    Urb urb = *waiting;
    if (!FillIn(urb)) return;
    m_flying.erase(waiting);
    m_done.push_back(urb);
}

void UsbfsDevice::Complete(Urb urb, int status) {
    UrbOf(urb.data)->status = status;
    m_done.push_back(urb);
}

void UsbfsDevice::Reap(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    if (m_done.empty()) {
        ++m_emptyReaps;
        umockdev_ioctl_client_complete(client, -1, m_gone ? ENODEV : EAGAIN);
        return;
    }
    m_emptyReaps = 0;
    Urb urb = m_done.front();
    m_done.pop_front();
    UMockdevIoctlData* pointer = Resolve(argument, sizeof(void*));
    umockdev_ioctl_data_set_ptr(pointer, 0, urb.data);
    umockdev_ioctl_client_complete(client, 0, 0);
    umockdev_ioctl_data_unref(pointer);
    umockdev_ioctl_data_unref(urb.data);
}

void UsbfsDevice::Discard(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    gulong address = 0;
    std::memcpy(&address, argument->data, sizeof address);
    auto flying = std::find_if(m_flying.begin(), m_flying.end(),
                               [address](const Urb& u) { return u.data->client_addr == address; });
    if (flying == m_flying.end()) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    Urb urb = *flying;
    m_flying.erase(flying);
    Complete(urb, -ENOENT);
    umockdev_ioctl_client_complete(client, 0, 0);
}

void UsbfsDevice::Disconnect() {
    m_gone = true;
    while (!m_flying.empty()) {
        Complete(m_flying.front(), -ENODEV);
        m_flying.pop_front();
    }
}

void UsbfsDevice::Reconnect(int deviceNumber) {
    for (Urb& urb : m_flying) umockdev_ioctl_data_unref(urb.data);
    for (Urb& urb : m_done) umockdev_ioctl_data_unref(urb.data);
    m_flying.clear();
    m_done.clear();
    m_gone = false;
    m_deviceNumber = deviceNumber;
    m_counts.claimed = false;
    m_counts.driverBound = !m_kernelDriver.empty();
}

}  // namespace emulator
