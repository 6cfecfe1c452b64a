// SPDX-License-Identifier: MIT
// The usbfs node of an emulated printer, on umockdev's ioctl hook. Bulk OUT
// URBs on the command channel complete at once with the bytes the printer
// took (or stay in flight while it takes none, until the program discards
// them); bulk IN URBs there complete as soon as reply bytes wait, else when
// they arrive. Elsewhere OUT bytes are taken and recorded, and IN URBs wait
// for ever, as an interface with nothing to say would leave them.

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

constexpr std::uint8_t kDirectionIn = 0x80;
constexpr std::uint8_t kConfigurationValue = 1;
constexpr std::uint8_t kRequestGetConfiguration = 0x08;
constexpr std::uint8_t kDeviceToHost = 0x80;
constexpr int kHighSpeed = 3;  // USB_SPEED_HIGH
// The capability bits tell libusb what it may rely on. Reaping after a disconnect is among them,
// so HandleIoctl has to let reap requests through once the device is gone.
constexpr std::uint32_t kCapabilities =
    USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
    USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
constexpr const char* kUserSpaceDriver = "usbfs";
// libusb polls a usbfs node that is a plain file in the testbed, which is
// always ready: after a reap that found nothing, the next empty one waits
// this long, so a program waiting for a reply does not spin on the hook.
constexpr std::chrono::microseconds kEmptyReapPause{300};

// The URB status a failed bulk transfer ends with, for the errno the
// program should see: libusb turns EPIPE into a stall, ENODEV into a device
// gone, and every other bus error into EIO.
int UrbStatusFor(int error) {
    // A URB carries its status as a negative errno: EPIPE becomes -EPIPE, while an error outside
    // these three, such as EIO, becomes -EPROTO.
    if (error == EPIPE || error == ENODEV || error == EOVERFLOW) return -error;
    return -EPROTO;
}

// A request's argument struct, resolved from the program's memory.
UMockdevIoctlData* Resolve(UMockdevIoctlData* argument, std::size_t size) {
    // The returned reference belongs to the caller. Code that writes results into the struct
    // completes the request first and unrefs afterwards, because completion copies local changes
    // back to the program; code that only reads may unref at once.
    return umockdev_ioctl_data_resolve(argument, 0, size, nullptr);
}

// An unsigned int argument, such as the interface number of a claim.
unsigned ResolveNumber(UMockdevIoctlData* argument) {
    UMockdevIoctlData* data = Resolve(argument, sizeof(unsigned));
    unsigned value = 0;
    std::memcpy(&value, data->data, sizeof value);
    umockdev_ioctl_data_unref(data);
    return value;
}

usbdevfs_urb* UrbOf(UMockdevIoctlData* data) { return reinterpret_cast<usbdevfs_urb*>(data->data); }

}  // namespace

// The lock and the printer are held by reference and must outlive the device. The two
// per-interface vectors are sized from m_layout, not from the moved-from parameter, which works
// because m_layout is declared before them. Every interface needs at least one alternate setting,
// since each starts on setting 0 and InterfaceOfEndpoint indexes it unchecked.
UsbfsDevice::UsbfsDevice(std::mutex& lock, UsbPrinterSide& printer, UsbLayout layout,
                         std::optional<CommandChannel> channel, std::string kernelDriver,
                         int driverInterface)
    : m_lock(lock),
      m_printer(printer),
      m_layout(std::move(layout)),
      m_channel(channel),
      m_kernelDriver(std::move(kernelDriver)),
      m_driverInterface(driverInterface),
      m_currentAlt(m_layout.size(), 0),
      m_owner(m_layout.size(), nullptr) {
    m_counts.driverBound = !m_kernelDriver.empty();
}

// Takes the lock itself, so the caller must not hold it: std::mutex is not recursive.
UsbfsDevice::~UsbfsDevice() {
    // umockdev's worker thread can outlive the testbed and still hand the hook
    // a late connection or ioctl: no handler may reach this object after it.
    if (m_hook != nullptr) g_signal_handlers_disconnect_by_data(m_hook, this);
    // A handler that was already running when they were disconnected ends
    // before the object does.
    std::lock_guard lock(m_lock);
    // Each entry owns one reference to its client, one signal connection and one reference per
    // queued URB; Forget gives back the same set when a single client closes.
    for (auto& [client, state] : m_clients) {
        Unref(state.flying);
        Unref(state.done);
        g_signal_handlers_disconnect_by_data(client, this);
        g_object_unref(client);
    }
    if (m_hook != nullptr) g_object_unref(m_hook);
}

void UsbfsDevice::Unref(std::deque<Urb>& urbs) {
    for (Urb& urb : urbs) umockdev_ioctl_data_unref(urb.data);
    urbs.clear();
}

// Can be called again for another node: the hook is created once and its signals are connected
// once, since a second connection would add a second handler for every request. The error string
// is optional.
bool UsbfsDevice::Attach(UMockdevTestbed* testbed, const std::string& node, int deviceNumber,
                         std::string* error) {
    m_deviceNumber = deviceNumber;
    if (m_hook == nullptr) {
        m_hook = umockdev_ioctl_base_new();
        g_signal_connect(m_hook, "handle-ioctl", G_CALLBACK(&UsbfsDevice::OnIoctl), this);
        g_signal_connect(m_hook, "client-connected", G_CALLBACK(&UsbfsDevice::OnConnected), this);
    }
    GError* failure = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, node.c_str(), m_hook, &failure)) {
        if (error != nullptr) {
            *error = "umockdev could not hook " + node + ": " +
                     (failure != nullptr ? failure->message : "unknown error");
        }
        // Does nothing when umockdev left no error object, so it covers both cases of the message
        // above.
        g_clear_error(&failure);
        return false;
    }
    return true;
}

// Each open of the node is a client of the hook; the kernel keeps claims and
// URBs per open file, and so does the device.
void UsbfsDevice::OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* device = static_cast<UsbfsDevice*>(self);
    std::lock_guard lock(device->m_lock);
    // Runs both for the signal and at the start of every ioctl, so a client already known must not
    // gain a second reference or a second signal handler.
    if (device->m_clients.count(client) != 0) return;
    // The pointer serves as map key and as owner mark in m_owner, so the object has to stay alive
    // until Forget or the destructor drops it.
    g_object_ref(client);
    device->m_clients.emplace(client, Client{});
    g_signal_connect(client, "notify::connected", G_CALLBACK(&UsbfsDevice::OnConnectionChanged),
                     self);
}

// A closed file gives its interfaces back and its URBs are dropped, as the
// kernel does at the last close, also of a program that was killed.
void UsbfsDevice::OnConnectionChanged(UMockdevIoctlClient* client, GParamSpec*, gpointer self) {
    // The notification tells only that the property changed; a client that is still connected
    // keeps its state.
    if (umockdev_ioctl_client_get_connected(client)) return;
    auto* device = static_cast<UsbfsDevice*>(self);
    std::lock_guard lock(device->m_lock);
    device->Forget(client);
}

// Called with the lock held. An unknown client is ignored, so a second call for the same one does
// no harm.
void UsbfsDevice::Forget(UMockdevIoctlClient* client) {
    auto found = m_clients.find(client);
    if (found == m_clients.end()) return;
    // Goes through LetGo rather than clearing the owner directly, so the setting returns to 0 and
    // the printer hears when its command interface was among them.
    for (std::size_t i = 0; i < m_owner.size(); ++i) {
        if (m_owner[i] == client) LetGo(static_cast<int>(i));
    }
    // The URB references are raw pointers that nothing frees on their own, so they are dropped
    // before the entry that lists them is erased.
    Unref(found->second.flying);
    Unref(found->second.done);
    m_clients.erase(found);
    g_signal_handlers_disconnect_by_data(client, this);
    g_object_unref(client);
}

// Entry point for each request, run on umockdev's side. OnConnected takes the lock too and
// therefore has to return before this function locks.
gboolean UsbfsDevice::OnIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self) {
    auto* device = static_cast<UsbfsDevice*>(self);
    OnConnected(base, client, self);  // a client that came before the hook's signal
    bool pause = false;
    gboolean handled = FALSE;
    {
        std::lock_guard lock(device->m_lock);
        Client& state = device->m_clients[client];
        handled = device->HandleIoctl(client, state) ? TRUE : FALSE;
        // Copied out under the lock because state must not be touched after it. The first empty
        // reap makes the count 1 and does not pause; the second in a row makes it 2 and does.
        pause = state.emptyReaps > 1;
    }
    // Sleeps without the lock, so the printer can deliver a reply through ReplyReady in the
    // meantime.
    if (pause) std::this_thread::sleep_for(kEmptyReapPause);
    return handled;
}

// Called with the lock held. On every path that returns true the request has been completed
// exactly once, here or in the method it was passed to; false tells umockdev that it was not
// answered.
bool UsbfsDevice::HandleIoctl(UMockdevIoctlClient* client, Client& state) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    // Any request other than a reap shows that the program is doing work, so the run of empty
    // reaps starts again from 0.
    if (request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB) state.emptyReaps = 0;
    // Once the device is gone these four still get through: reaps deliver the URBs that Disconnect
    // finished, a release still has to free the interface, and driver requests are still counted.
    // Their handlers report ENODEV themselves.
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
            Claim(client, argument, request == USBDEVFS_CLAIMINTERFACE);
            return true;
        case USBDEVFS_SETINTERFACE:
            SetInterface(client, argument);
            return true;
        case USBDEVFS_SUBMITURB:
            Submit(client, state, argument);
            return true;
        // Both forms are answered at once; the blocking one does not wait here, since that would
        // hold the lock the printer needs to complete a URB.
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            Reap(client, state, argument);
            return true;
        case USBDEVFS_DISCARDURB:
            Discard(client, state, argument);
            return true;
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
    // wLength is checked because the answer is one byte, which needs room in the program's buffer.
    if (control->bRequestType != kDeviceToHost || control->bRequest != kRequestGetConfiguration ||
        control->wLength < 1) {
        umockdev_ioctl_client_complete(client, -1, EPIPE);
        umockdev_ioctl_data_unref(transfer);
        return;
    }
    // The data pointer inside the struct refers to the program's memory, so it needs a resolve of
    // its own, relative to the transfer struct.
    UMockdevIoctlData* data =
        umockdev_ioctl_data_resolve(transfer, offsetof(usbdevfs_ctrltransfer, data), 1, nullptr);
    if (data != nullptr) data->data[0] = kConfigurationValue;
    // For a control transfer the ioctl's result is the number of bytes transferred, here 1.
    umockdev_ioctl_client_complete(client, 1, 0);
    if (data != nullptr) umockdev_ioctl_data_unref(data);
    umockdev_ioctl_data_unref(transfer);
}

// The number must already be in range, as TakeInterface checks before calling.
bool UsbfsDevice::HeldByOthers(UMockdevIoctlClient* client, int interfaceNumber) const {
    const auto i = static_cast<std::size_t>(interfaceNumber);
    if (m_owner[i] != nullptr && m_owner[i] != client) return true;
    // The other program is only a flag, not a client, so it blocks just the command channel's
    // interface and just while no client owns it. A client that claimed it before HoldElsewhere
    // keeps it.
    if (m_owner[i] == nullptr && m_heldElsewhere && m_channel &&
        m_channel->interfaceNumber == interfaceNumber) {
        return true;
    }
    // The kernel driver blocks its interface until a USBDEVFS_DISCONNECT clears driverBound, so a
    // program has to detach before it claims.
    return m_counts.driverBound && interfaceNumber == m_driverInterface;
}

// Shared by explicit claims, SetInterface and Submit, so the counts include claims made on the
// way. Returns a positive errno, or 0.
int UsbfsDevice::TakeInterface(UMockdevIoctlClient* client, int interfaceNumber) {
    if (interfaceNumber < 0 || static_cast<std::size_t>(interfaceNumber) >= m_layout.size()) {
        return ENOENT;
    }
    // Claiming again what the client already has succeeds without being counted.
    if (m_owner[static_cast<std::size_t>(interfaceNumber)] == client) return 0;
    if (HeldByOthers(client, interfaceNumber)) {
        ++m_counts.refusedClaims;
        return EBUSY;
    }
    m_owner[static_cast<std::size_t>(interfaceNumber)] = client;
    ++m_counts.claims;
    auto& claimed = m_counts.interfacesClaimed;
    // Claims of interfaces 0, 1 and again 0, with releases between, give claims 3 but
    // interfacesClaimed {0, 1}.
    if (std::find(claimed.begin(), claimed.end(), interfaceNumber) == claimed.end()) {
        claimed.push_back(interfaceNumber);
    }
    return 0;
}

// The interface is free again and back on setting 0, as the kernel leaves an
// interface whose driver let it go.
void UsbfsDevice::LetGo(int interfaceNumber) {
    const auto i = static_cast<std::size_t>(interfaceNumber);
    m_owner[i] = nullptr;
    m_currentAlt[i] = 0;
    // Only the command channel's interface matters to the printer, which then restarts a stalled
    // link.
    if (m_channel && m_channel->interfaceNumber == interfaceNumber) m_printer.InterfaceReleased();
}

void UsbfsDevice::GetDriver(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    UMockdevIoctlData* query = Resolve(argument, sizeof(usbdevfs_getdriver));
    auto* driver = reinterpret_cast<usbdevfs_getdriver*>(query->data);
    // The field is unsigned; a huge value turns negative here and fails the range check below,
    // leaving the name empty and the answer ENODATA.
    const int number = static_cast<int>(driver->interface);
    std::string name;
    if (number >= 0 && static_cast<std::size_t>(number) < m_layout.size()) {
        const bool heldElsewhere =
            m_heldElsewhere && m_channel && m_channel->interfaceNumber == number;
        // An owner is looked at before the kernel driver, so a claimed interface reports usbfs.
        if (m_owner[static_cast<std::size_t>(number)] != nullptr || heldElsewhere) {
            name = kUserSpaceDriver;
        } else if (m_counts.driverBound && number == m_driverInterface) {
            name = m_kernelDriver;
        }
    }
    if (name.empty()) {
        umockdev_ioctl_client_complete(client, -1, ENODATA);
    } else {
        // A driver name longer than the fixed field is cut, still with its terminating zero.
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
    const int number = reinterpret_cast<usbdevfs_ioctl*>(wrapped->data)->ifno;
    umockdev_ioctl_data_unref(wrapped);
    // The layout has at most one interface with a kernel driver; requests for others find nothing
    // to detach or attach.
    const bool driverHere = number == m_driverInterface;
    if (code == static_cast<int>(USBDEVFS_DISCONNECT)) {
        ++m_counts.driverDetaches;
        if (m_gone) return umockdev_ioctl_client_complete(client, -1, ENODEV);
        if (!m_counts.driverBound || !driverHere) {
            return umockdev_ioctl_client_complete(client, -1, ENODATA);
        }
        m_counts.driverBound = false;
        umockdev_ioctl_client_complete(client, 0, 0);
    } else if (code == static_cast<int>(USBDEVFS_CONNECT)) {
        ++m_counts.driverReattaches;
        if (m_gone) return umockdev_ioctl_client_complete(client, -1, ENODEV);
        // Nothing to bind is not an error: the result is 0 drivers attached, against 1 when the
        // driver is bound below.
        if (m_kernelDriver.empty() || !driverHere) {
            return umockdev_ioctl_client_complete(client, 0, 0);
        }
        // The driver cannot come back while a program owns the interface, so the release has to
        // precede the re-attach. The index is in use only after driverHere matched.
        if (m_owner[static_cast<std::size_t>(number)] != nullptr) {
            return umockdev_ioctl_client_complete(client, -1, EBUSY);
        }
        m_counts.driverBound = true;
        umockdev_ioctl_client_complete(client, 1, 0);
    } else {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
    }
}

void UsbfsDevice::Claim(UMockdevIoctlClient* client, UMockdevIoctlData* argument, bool claim) {
    const int number = static_cast<int>(ResolveNumber(argument));
    const bool exists = number >= 0 && static_cast<std::size_t>(number) < m_layout.size();
    if (claim) {
        const int error = TakeInterface(client, number);
        return umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
    }
    if (!exists || m_owner[static_cast<std::size_t>(number)] != client) {
        // A release by anyone but the owner changes nothing and is not counted.
        return umockdev_ioctl_client_complete(client, -1, m_gone ? ENODEV : EINVAL);
    }
    // The owner's release takes effect and is counted even when the device is gone; only the
    // answer then says ENODEV.
    ++m_counts.releases;
    LetGo(number);
    umockdev_ioctl_client_complete(client, m_gone ? -1 : 0, m_gone ? ENODEV : 0);
}

// As usbfs: an interface nobody has is claimed for the file on the way.
void UsbfsDevice::SetInterface(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    UMockdevIoctlData* data = Resolve(argument, sizeof(usbdevfs_setinterface));
    const auto* setting = reinterpret_cast<const usbdevfs_setinterface*>(data->data);
    const int number = static_cast<int>(setting->interface);
    const int alt = static_cast<int>(setting->altsetting);
    umockdev_ioctl_data_unref(data);
    const int error = TakeInterface(client, number);
    if (error != 0) return umockdev_ioctl_client_complete(client, -1, error);
    const auto i = static_cast<std::size_t>(number);
    // Noted before the range check, so a request for a setting that does not exist is recorded
    // too. Interface 1 with setting 2 is written as "1.2".
    m_counts.altSettingsChosen.push_back(std::to_string(number) + "." + std::to_string(alt));
    if (alt < 0 || static_cast<std::size_t>(alt) >= m_layout[i].altSettings.size()) {
        return umockdev_ioctl_client_complete(client, -1, EINVAL);
    }
    // Only checked values are stored, which lets InterfaceOfEndpoint index the settings directly.
    m_currentAlt[i] = alt;
    umockdev_ioctl_client_complete(client, 0, 0);
}

// The interface whose current setting has the endpoint; -1 when none has.
int UsbfsDevice::InterfaceOfEndpoint(std::uint8_t endpoint) const {
    // Settings that are not current are skipped, so an endpoint found only in setting 1 is unknown
    // until SetInterface selects it. If two interfaces share an address, the lower number wins.
    for (std::size_t i = 0; i < m_layout.size(); ++i) {
        const UsbAltSettingSpec& setting =
            m_layout[i].altSettings[static_cast<std::size_t>(m_currentAlt[i])];
        for (const UsbEndpointSpec& candidate : setting.endpoints) {
            if (candidate.address == endpoint) return static_cast<int>(i);
        }
    }
    return -1;
}

// The current setting has to match as well: the same endpoint address in another setting of the
// interface is not the command channel.
bool UsbfsDevice::OnChannel(int interfaceNumber, std::uint8_t endpoint, bool out) const {
    return m_channel && m_channel->interfaceNumber == interfaceNumber &&
           m_currentAlt[static_cast<std::size_t>(interfaceNumber)] == m_channel->altSetting &&
           endpoint == (out ? m_channel->outEndpoint : m_channel->inEndpoint);
}

// Adds up per interface, current setting and endpoint: transfers of 512 and 100 bytes on the same
// three make one entry of 612. Empty transfers leave no entry.
void UsbfsDevice::Record(int interfaceNumber, std::uint8_t endpoint, std::uint64_t bytes) {
    if (bytes == 0) return;
    const int alt = m_currentAlt[static_cast<std::size_t>(interfaceNumber)];
    for (EndpointTraffic& entry : m_counts.traffic) {
        if (entry.interfaceNumber == interfaceNumber && entry.altSetting == alt &&
            entry.endpoint == endpoint) {
            entry.bytes += bytes;
            return;
        }
    }
    m_counts.traffic.push_back({interfaceNumber, alt, endpoint, bytes});
}

// Queues the URB as done or flying, and that queue takes over the reference in data. Only a
// refused submit fails the ioctl itself; a transfer that fails later reports it in the URB's
// status at the reap.
void UsbfsDevice::Submit(UMockdevIoctlClient* client, Client& state, UMockdevIoctlData* argument) {
    UMockdevIoctlData* data = Resolve(argument, sizeof(usbdevfs_urb));
    usbdevfs_urb* urb = UrbOf(data);
    const int number = InterfaceOfEndpoint(urb->endpoint);
    int error = number < 0 ? ENOENT : TakeInterface(client, number);
    if (error == 0 && urb->type != USBDEVFS_URB_TYPE_BULK) error = EINVAL;
    if (error != 0) {
        umockdev_ioctl_client_complete(client, -1, error);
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
    const bool in = (urb->endpoint & kDirectionIn) != 0;
    // Whether the URB is on the channel is settled at submission and kept with it, so ReplyReady
    // need not work it out again.
    Urb entry{data, in, OnChannel(number, urb->endpoint, !in)};
    const auto length = static_cast<std::size_t>(std::max(urb->buffer_length, 0));
    if (in) {
        // Reply bytes already waiting complete the URB at once; otherwise it flies until
        // ReplyReady, a discard or a disconnect ends it.
        if (entry.onChannel && FillIn(entry)) {
            Record(number, urb->endpoint, static_cast<std::uint64_t>(urb->actual_length));
            state.done.push_back(entry);
        } else {
            state.flying.push_back(entry);
        }
    } else if (!entry.onChannel) {
        // Not the command channel: the bytes go where the program sent them.
        urb->actual_length = static_cast<int>(length);
        Record(number, urb->endpoint, length);
        Complete(state, entry, 0);
    } else {
        UsbPrinterSide::OutResult result =
            m_printer.TakeOut(static_cast<const std::uint8_t*>(urb->buffer), length);
        // Set before the outcome is known, so a partial transfer keeps its count. If the printer
        // takes 1024 of 4096 bytes and stalls, the URB flies with actual_length 1024, and a later
        // discard changes only the status.
        urb->actual_length = static_cast<int>(result.taken);
        Record(number, urb->endpoint, result.taken);
        if (result.error != 0) {
            Complete(state, entry, UrbStatusFor(result.error));
        } else if (result.stalled && urb->actual_length < urb->buffer_length) {
            state.flying.push_back(entry);  // until the program gives up on it
        } else {
            Complete(state, entry, 0);
        }
    }
    umockdev_ioctl_client_complete(client, 0, 0);
    if (buffer != nullptr) umockdev_ioctl_data_unref(buffer);
}

// Returns false, leaving the URB as it was, when it has no room or the printer has no bytes; the
// caller then keeps it flying.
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

// Completes at most one URB per call: the oldest waiting one of the first client that has any.
// Without bytes it stops, since another client would get none either.
void UsbfsDevice::ReplyReady() {
    if (!m_channel) return;
    for (auto& [client, state] : m_clients) {
        auto waiting = std::find_if(state.flying.begin(), state.flying.end(),
                                    [](const Urb& u) { return u.in && u.onChannel; });
        if (waiting == state.flying.end()) continue;
        // A copy, because the erase below ends the life of the queue's element; the reference
        // moves with it to done.
        Urb urb = *waiting;
        if (!FillIn(urb)) return;
        Record(m_channel->interfaceNumber, m_channel->inEndpoint,
               static_cast<std::uint64_t>(UrbOf(urb.data)->actual_length));
        state.flying.erase(waiting);
        state.done.push_back(urb);
        return;
    }
}

void UsbfsDevice::Complete(Client& state, Urb urb, int status) {
    UrbOf(urb.data)->status = status;
    state.done.push_back(urb);
}

// Hands URBs back in the order they finished. Finished ones are delivered even after a disconnect;
// ENODEV comes only once the queue is empty.
void UsbfsDevice::Reap(UMockdevIoctlClient* client, Client& state, UMockdevIoctlData* argument) {
    if (state.done.empty()) {
        ++state.emptyReaps;
        umockdev_ioctl_client_complete(client, -1, m_gone ? ENODEV : EAGAIN);
        return;
    }
    state.emptyReaps = 0;
    Urb urb = state.done.front();
    state.done.pop_front();
    UMockdevIoctlData* pointer = Resolve(argument, sizeof(void*));
    // Stores the URB pointer in the program's variable, so the program gets back the address it
    // submitted.
    umockdev_ioctl_data_set_ptr(pointer, 0, urb.data);
    umockdev_ioctl_client_complete(client, 0, 0);
    umockdev_ioctl_data_unref(pointer);
    // Drops the reference held since Submit, after the completion that writes the URB and its
    // buffer back.
    umockdev_ioctl_data_unref(urb.data);
}

void UsbfsDevice::Discard(UMockdevIoctlClient* client, Client& state, UMockdevIoctlData* argument) {
    gulong address = 0;
    // The argument is the URB's address in the program, used only to find the entry, so nothing is
    // resolved.
    std::memcpy(&address, argument->data, sizeof address);
    auto flying = std::find_if(state.flying.begin(), state.flying.end(),
                               [address](const Urb& u) { return u.data->client_addr == address; });
    // A URB that has already finished is no longer flying: the discard fails and the program still
    // has to reap it.
    if (flying == state.flying.end()) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    Urb urb = *flying;
    state.flying.erase(flying);
    // A discarded URB is not dropped but reaped like others, with -ENOENT as the kernel gives for
    // a cancelled one.
    Complete(state, urb, -ENOENT);
    umockdev_ioctl_client_complete(client, 0, 0);
}

void UsbfsDevice::Disconnect() {
    m_gone = true;
    for (auto& [client, state] : m_clients) {
        while (!state.flying.empty()) {
            // Complete takes the URB by value, so the front element can be popped right after.
            Complete(state, state.flying.front(), -ENODEV);
            state.flying.pop_front();
        }
    }
}

void UsbfsDevice::Reconnect(int deviceNumber) {
    // The clients themselves stay, as their files are still open; only their URBs and claims
    // belong to the old connection. Counts and recorded traffic carry on across the restart.
    for (auto& [client, state] : m_clients) {
        Unref(state.flying);
        Unref(state.done);
    }
    m_gone = false;
    m_deviceNumber = deviceNumber;
    std::fill(m_owner.begin(), m_owner.end(), nullptr);
    std::fill(m_currentAlt.begin(), m_currentAlt.end(), 0);
    m_counts.driverBound = !m_kernelDriver.empty();
}

UsbfsCounts UsbfsDevice::Counts() const {
    // Works on a copy: claimed is derived from the owners at this moment and is not kept up to
    // date in m_counts.
    UsbfsCounts counts = m_counts;
    counts.claimed = std::any_of(m_owner.begin(), m_owner.end(),
                                 [](UMockdevIoctlClient* owner) { return owner != nullptr; });
    return counts;
}

}  // namespace emulator
