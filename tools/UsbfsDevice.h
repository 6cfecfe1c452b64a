// SPDX-License-Identifier: MIT
#pragma once
// The usbfs side of an emulated printer: the node /dev/bus/usb/BBB/DDD that
// libusb opens, played through umockdev's ioctl hook. It answers the usbdevfs
// requests libusb makes (capabilities, connection info, the active
// configuration, the kernel driver, claim and release of interfaces, the
// alternate setting, bulk URBs submitted, reaped and discarded) with the
// rules of the kernel's usbfs: an interface belongs to one open file at a
// time (another one's claim fails EBUSY, as does a claim of an interface a
// kernel driver holds), a URB goes to the endpoint of an interface's current
// alternate setting, and an interface released or left by a closed file goes
// back to setting 0. Only the bytes on the printer's command channel reach
// the printer's command logic; every transfer is recorded by interface,
// setting and endpoint.

#include <umockdev.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/UsbLayout.h"

namespace emulator {

// The printer behind a usbfs node. Called with the testbed's lock held.
class UsbPrinterSide {
public:
    struct OutResult {
        std::size_t taken = 0;  // bytes the printer took
        int error = 0;          // nonzero: the transfer fails with this errno
        bool stalled = false;   // the printer stopped taking bytes
    };

    virtual ~UsbPrinterSide() = default;
    // Bulk OUT bytes from the program on the command channel.
    virtual OutResult TakeOut(const std::uint8_t* data, std::size_t size) = 0;
    // Reply bytes for a bulk IN transfer on the command channel, at most size.
    virtual std::size_t TakeIn(std::uint8_t* data, std::size_t size) = 0;
    // The program gave the command channel's interface up: a stalled link
    // starts afresh.
    virtual void InterfaceReleased() = 0;
};

// What the programs did with the interfaces, for the printer's record.
struct UsbfsCounts {
    int claims = 0;         // successful claims, any interface
    int releases = 0;       // successful releases
    int refusedClaims = 0;  // claims that failed EBUSY
    int driverDetaches = 0;
    int driverReattaches = 0;
    bool claimed = false;  // some interface is claimed now
    bool driverBound = false;
    std::vector<int> interfacesClaimed;          // each interface once, in order
    std::vector<std::string> altSettingsChosen;  // "INTERFACE.SETTING" per request
    std::vector<EndpointTraffic> traffic;
};

class UsbfsDevice {
public:
    // kernelDriver: the driver bound to interface driverInterface ("" for
    // none). channel: where the printer takes its commands (none: it obeys
    // nothing).
    UsbfsDevice(std::mutex& lock, UsbPrinterSide& printer, UsbLayout layout,
                std::optional<CommandChannel> channel, std::string kernelDriver,
                int driverInterface);
    ~UsbfsDevice();
    UsbfsDevice(const UsbfsDevice&) = delete;
    UsbfsDevice& operator=(const UsbfsDevice&) = delete;

    // Hooks the node's requests; false with a message when umockdev refuses.
    bool Attach(UMockdevTestbed* testbed, const std::string& node, int deviceNumber,
                std::string* error);

    // The following are called with the lock held.
    // The device left the bus: transfers in flight end with ENODEV, and so
    // does every later request.
    void Disconnect();
    // Back on the bus (a restart) under a new device number.
    void Reconnect(int deviceNumber);
    // Another program holds the command channel's interface from now on
    // (claims fail EBUSY).
    void HoldElsewhere() { m_heldElsewhere = true; }
    // Reply bytes are waiting: completes a waiting bulk IN transfer.
    void ReplyReady();
    UsbfsCounts Counts() const;

private:
    struct Urb {
        UMockdevIoctlData* data = nullptr;  // the client's struct usbdevfs_urb
        bool in = false;
        bool onChannel = false;  // the command channel's IN endpoint
    };
    // One open of the node, as the kernel keeps it per file.
    struct Client {
        std::deque<Urb> flying;
        std::deque<Urb> done;
        int emptyReaps = 0;
    };

    static gboolean OnIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    static void OnConnected(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    static void OnConnectionChanged(UMockdevIoctlClient* client, GParamSpec*, gpointer self);
    void Forget(UMockdevIoctlClient* client);
    bool HandleIoctl(UMockdevIoctlClient* client, Client& state);
    void Submit(UMockdevIoctlClient* client, Client& state, UMockdevIoctlData* argument);
    void Reap(UMockdevIoctlClient* client, Client& state, UMockdevIoctlData* argument);
    void Discard(UMockdevIoctlClient* client, Client& state, UMockdevIoctlData* argument);
    void Claim(UMockdevIoctlClient* client, UMockdevIoctlData* argument, bool claim);
    void SetInterface(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    void GetDriver(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    void DriverRequest(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    void Control(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    // 0 when the interface is the client's (claimed now, as usbfs does for a
    // request on an interface nobody has), else the errno.
    int TakeInterface(UMockdevIoctlClient* client, int interfaceNumber);
    bool HeldByOthers(UMockdevIoctlClient* client, int interfaceNumber) const;
    void LetGo(int interfaceNumber);
    int InterfaceOfEndpoint(std::uint8_t endpoint) const;
    bool OnChannel(int interfaceNumber, std::uint8_t endpoint, bool out) const;
    void Record(int interfaceNumber, std::uint8_t endpoint, std::uint64_t bytes);
    void Complete(Client& state, Urb urb, int status);
    bool FillIn(Urb& urb);
    static void Unref(std::deque<Urb>& urbs);

    std::mutex& m_lock;
    UsbPrinterSide& m_printer;
    UsbLayout m_layout;
    std::optional<CommandChannel> m_channel;
    std::string m_kernelDriver;
    int m_driverInterface;
    UMockdevIoctlBase* m_hook = nullptr;
    int m_deviceNumber = 0;
    bool m_gone = false;
    bool m_heldElsewhere = false;
    std::vector<int> m_currentAlt;                     // per interface
    std::vector<UMockdevIoctlClient*> m_owner;         // per interface; nullptr: free
    std::map<UMockdevIoctlClient*, Client> m_clients;  // each holds a reference
    UsbfsCounts m_counts;
};

}  // namespace emulator
