#pragma once
// The usbfs side of an emulated printer: the node /dev/bus/usb/BBB/DDD that
// libusb opens, played through umockdev's ioctl hook. It answers the usbdevfs
// requests libusb makes (capabilities, connection info, the active
// configuration, the kernel driver, claim and release of the interface, bulk
// URBs submitted, reaped and discarded) and hands the bulk bytes to the
// printer it belongs to, which holds the command logic.

#include <umockdev.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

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
    // Bulk OUT bytes from the program.
    virtual OutResult TakeOut(const std::uint8_t* data, std::size_t size) = 0;
    // Reply bytes for a bulk IN transfer, at most size of them.
    virtual std::size_t TakeIn(std::uint8_t* data, std::size_t size) = 0;
    // The program gave the interface up: a stalled link starts afresh.
    virtual void InterfaceReleased() = 0;
};

// What the program did with the interface, for the printer's record.
struct UsbfsCounts {
    int claims = 0;
    int releases = 0;
    int driverDetaches = 0;
    int driverReattaches = 0;
    bool claimed = false;
    bool driverBound = false;
};

class UsbfsDevice {
public:
    // kernelDriver: the driver bound to the printer interface ("" for none).
    UsbfsDevice(std::mutex& lock, UsbPrinterSide& printer, std::string kernelDriver,
                std::uint8_t interfaceClass);
    ~UsbfsDevice();
    UsbfsDevice(const UsbfsDevice&) = delete;
    UsbfsDevice& operator=(const UsbfsDevice&) = delete;

    // The descriptors the node and sysfs give: device, one configuration
    // with one interface of the printer's class, bulk OUT 0x01 and IN 0x82.
    static std::vector<std::uint8_t> Descriptors(std::uint16_t vendorId, std::uint16_t productId,
                                                 std::uint8_t interfaceClass);

    // Hooks the node's requests; false with a message when umockdev refuses.
    bool Attach(UMockdevTestbed* testbed, const std::string& node, int deviceNumber,
                std::string* error);

    // The following are called with the lock held.
    // The device left the bus: transfers in flight end with ENODEV, and so
    // does every later request.
    void Disconnect();
    // Back on the bus (a restart) under a new device number.
    void Reconnect(int deviceNumber);
    // Another program holds the interface from now on (claims fail EBUSY).
    void HoldElsewhere() { m_heldElsewhere = true; }
    // Reply bytes are waiting: completes a waiting bulk IN transfer.
    void ReplyReady();
    UsbfsCounts Counts() const { return m_counts; }

private:
    struct Urb {
        UMockdevIoctlData* data = nullptr;  // the client's struct usbdevfs_urb
        bool in = false;
    };

    static gboolean OnIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    bool HandleIoctl(UMockdevIoctlClient* client);
    void Submit(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    void Reap(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    void Discard(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    void Claim(UMockdevIoctlClient* client, bool claim);
    void GetDriver(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    void DriverRequest(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    void Control(UMockdevIoctlClient* client, UMockdevIoctlData* argument);
    void Complete(Urb urb, int status);
    bool FillIn(Urb& urb);

    std::mutex& m_lock;
    UsbPrinterSide& m_printer;
    std::string m_kernelDriver;
    std::uint8_t m_interfaceClass;
    UMockdevIoctlBase* m_hook = nullptr;
    int m_deviceNumber = 0;
    bool m_gone = false;
    bool m_heldElsewhere = false;
    bool m_driverDetached = false;
    std::deque<Urb> m_flying;
    std::deque<Urb> m_done;
    int m_emptyReaps = 0;
    UsbfsCounts m_counts;
};

}  // namespace emulator
