// The device table's libusb route: USB devices with a printer channel
// (UsbDescriptors.h) that no usblp node serves (print systems that drive
// printers through libusb keep usblp unbound). They are read from sysfs,
// where a user without access to the device can still read the ids, the
// serial number and the descriptors; each entry maps to the device's usbfs
// node, /dev/bus/usb/BBB/DDD.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/DeviceRoutes.h"
#include "platform/IdentityTable.h"
#include "platform/StatusCodes.h"
#include "platform/SysfsDevice.h"
#include "platform/UdevSupport.h"
#include "platform/UsbDescriptors.h"

namespace platform {
namespace {

constexpr const char* kRoutePrefix = "usb-";
constexpr const char* kUsbfsPrefix = "/dev/bus/usb/";
// sysfs's descriptors file is read up to this many bytes.
constexpr std::size_t kMaxDescriptorBytes = 1024 * 1024;
constexpr std::size_t kDescriptorChunk = 4096;

// What tells one printer from another at a usbfs node: as for an lp node,
// the ids and serial number, and without a serial number the USB device
// itself (its sysfs path and its device number, which changes at every
// plug-in; the node's name changes with it).
struct UsbIdentity {
    std::string node;     // "/dev/bus/usb/003/007"
    std::string sysPath;  // "/sys/devices/.../3-2"
    std::string sysname;  // "3-2", the bus-port path
    UsbDeviceIds ids;

    bool IsSamePrinter(const UsbIdentity& other) const {
        if (sysPath != other.sysPath || ids.vendor != other.ids.vendor ||
            ids.product != other.ids.product || ids.serial != other.ids.serial) {
            return false;
        }
        return !ids.serial.empty() || ids.deviceNumber == other.ids.deviceNumber;
    }

    std::string Unit() const { return sysPath + "#" + ids.deviceNumber; }
};

bool ReadUsbIdentity(const std::string& usbDevice, UsbIdentity& identity) {
    std::optional<std::string> node = sysfs::DeviceNode(usbDevice);
    if (!node || !IsUsbfsNode(*node) || !ReadUsbDeviceIds(usbDevice, identity.ids)) return false;
    identity.node = std::move(*node);
    identity.sysPath = usbDevice;
    identity.sysname = sysfs::Name(usbDevice);
    return true;
}

// The raw descriptors sysfs keeps for a USB device: binary, so read as a file
// (attribute texts end at the first NUL byte).
std::vector<std::uint8_t> ReadDescriptorFile(const std::string& usbDevice) {
    std::vector<std::uint8_t> bytes;
    const std::string path = usbDevice + "/descriptors";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    std::size_t size = 0;
    while (size < kMaxDescriptorBytes) {
        bytes.resize(size + kDescriptorChunk);
        const ssize_t got = ::read(fd, bytes.data() + size, kDescriptorChunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(size);
    return bytes;
}

// Whether the device's active configuration has the printer channel the
// device file talks through. An unconfigured device has none.
bool HasPrinterChannel(const std::string& usbDevice) {
    const std::string active = sysfs::Attribute(usbDevice, "bConfigurationValue").value_or("");
    const long value = std::strtol(active.c_str(), nullptr, 10);
    if (value <= 0 || value > 255) return false;
    const std::vector<std::uint8_t> bytes = ReadDescriptorFile(usbDevice);
    const std::vector<UsbConfiguration> configurations =
        ParseUsbDescriptors(bytes.data(), bytes.size());
    const UsbConfiguration* configuration =
        FindConfiguration(configurations, static_cast<std::uint8_t>(value));
    return configuration != nullptr && FindPrinterChannel(*configuration).has_value();
}

// The USB device at that sysfs path as it is now, if it has a printer channel.
bool ReadPrinterDevice(const std::string& usbDevice, UsbIdentity& identity) {
    return HasPrinterChannel(usbDevice) && ReadUsbIdentity(usbDevice, identity);
}

class UsbfsDeviceTable final : public IdentityTable<UsbIdentity> {
public:
    explicit UsbfsDeviceTable(std::shared_ptr<UdevShared> shared) : m_shared(std::move(shared)) {}

protected:
    std::int32_t Enumerate(std::vector<std::string>& names) override {
        for (const std::string& usbDevice : m_shared->devicesWithoutNode) {
            // A device that vanished since the scan is simply not listed.
            UsbIdentity identity;
            if (!ReadPrinterDevice(usbDevice, identity)) continue;
            std::string name = MakeEntryName(identity.ids, kRoutePrefix + identity.sysname);
            AddEntry(std::move(name), std::move(identity), names);
        }
        return status::kSuccess;
    }

    bool ReadCurrentIdentity(const UsbIdentity& listed, UsbIdentity& identity) const override {
        return ReadPrinterDevice(listed.sysPath, identity);
    }

private:
    std::shared_ptr<UdevShared> m_shared;
};

}  // namespace

bool IsUsbfsNode(const std::string& target) { return target.rfind(kUsbfsPrefix, 0) == 0; }

std::unique_ptr<IDeviceTable> MakeUsbfsDeviceTable(std::shared_ptr<UdevShared> shared) {
    return std::make_unique<UsbfsDeviceTable>(std::move(shared));
}

}  // namespace platform
