// The device table's libusb route: USB devices with a printer channel
// (UsbDescriptors.h) that no usblp node serves (print systems that drive
// printers through libusb keep usblp unbound). libudev lists them from sysfs,
// where a user without access to the device can still read the ids, the
// serial number and the descriptors; each entry maps to the device's usbfs
// node, /dev/bus/usb/BBB/DDD.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/DeviceRoutes.h"
#include "platform/IdentityTable.h"
#include "platform/StatusCodes.h"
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
    std::string vendor;
    std::string product;
    std::string serial;
    std::string deviceNumber;

    bool IsSamePrinter(const UsbIdentity& other) const {
        if (sysPath != other.sysPath || vendor != other.vendor || product != other.product ||
            serial != other.serial) {
            return false;
        }
        return !serial.empty() || deviceNumber == other.deviceNumber;
    }

    std::string Unit() const { return sysPath + "#" + deviceNumber; }
};

bool ReadUsbIdentity(udev_device* usbDevice, UsbIdentity& identity) {
    const char* node = udev_device_get_devnode(usbDevice);
    if (node == nullptr || !IsUsbfsNode(node)) return false;
    if (!FormatUsbId(AttributeOrEmpty(usbDevice, "idVendor"), identity.vendor) ||
        !FormatUsbId(AttributeOrEmpty(usbDevice, "idProduct"), identity.product)) {
        return false;
    }
    identity.node = node;
    identity.sysPath = udev_device_get_syspath(usbDevice);
    identity.sysname = udev_device_get_sysname(usbDevice);
    identity.serial = AttributeOrEmpty(usbDevice, "serial");
    identity.deviceNumber = AttributeOrEmpty(usbDevice, "devnum");
    return true;
}

// The raw descriptors sysfs keeps for a USB device: binary, so read as a file
// (libudev's attribute values end at the first NUL byte).
std::vector<std::uint8_t> ReadDescriptorFile(udev_device* usbDevice) {
    std::vector<std::uint8_t> bytes;
    const std::string path = std::string(udev_device_get_syspath(usbDevice)) + "/descriptors";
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
bool HasPrinterChannel(udev_device* usbDevice) {
    const std::string active = AttributeOrEmpty(usbDevice, "bConfigurationValue");
    const long value = std::strtol(active.c_str(), nullptr, 10);
    if (value <= 0 || value > 255) return false;
    const std::vector<std::uint8_t> bytes = ReadDescriptorFile(usbDevice);
    const std::vector<UsbConfiguration> configurations =
        ParseUsbDescriptors(bytes.data(), bytes.size());
    const UsbConfiguration* configuration =
        FindConfiguration(configurations, static_cast<std::uint8_t>(value));
    return configuration != nullptr && FindPrinterChannel(*configuration).has_value();
}

// A scan of one kind of device; nullptr with the error on failure.
EnumeratePtr Scan(udev* context, const char* subsystem, const char* devtype, std::int32_t& error) {
    EnumeratePtr enumeration(udev_enumerate_new(context));
    if (!enumeration) {
        error = LastUdevError();
        return nullptr;
    }
    udev_enumerate* e = enumeration.get();
    int rc = udev_enumerate_add_match_subsystem(e, subsystem);
    if (rc >= 0 && devtype != nullptr)
        rc = udev_enumerate_add_match_property(e, "DEVTYPE", devtype);
    if (rc >= 0) rc = udev_enumerate_scan_devices(e);
    if (rc < 0) {
        error = -rc;
        return nullptr;
    }
    return enumeration;
}

// The sysfs paths of the USB devices that have a usblp node: that route
// serves them.
std::int32_t CollectNodeDevices(udev* context, std::set<std::string>& devices) {
    std::int32_t error = status::kSuccess;
    EnumeratePtr nodes = Scan(context, "usbmisc", nullptr, error);
    if (!nodes) return error;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(nodes.get())) {
        DevicePtr node(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
        if (!node || std::strncmp(udev_device_get_sysname(node.get()), "lp", 2) != 0) continue;
        udev_device* usbDevice =
            udev_device_get_parent_with_subsystem_devtype(node.get(), "usb", "usb_device");
        if (usbDevice != nullptr) devices.insert(udev_device_get_syspath(usbDevice));
    }
    return status::kSuccess;
}

class UsbfsDeviceTable final : public IdentityTable<UsbIdentity> {
protected:
    std::int32_t Enumerate(std::vector<std::string>& names) override;
    bool ReadCurrentIdentity(const UsbIdentity& listed, UsbIdentity& now) const override;

private:
    void AddDevice(udev_device* usbDevice, std::vector<std::string>& names);
};

std::int32_t UsbfsDeviceTable::Enumerate(std::vector<std::string>& names) {
    errno = 0;
    UdevPtr context(udev_new());
    if (!context) return LastUdevError();
    std::set<std::string> served;
    std::int32_t error = CollectNodeDevices(context.get(), served);
    if (error != status::kSuccess) return error;
    EnumeratePtr devices = Scan(context.get(), "usb", "usb_device", error);
    if (!devices) return error;

    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(devices.get())) {
        // A device that vanished since the scan is simply not listed.
        DevicePtr usbDevice(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!usbDevice || served.count(udev_device_get_syspath(usbDevice.get())) != 0) continue;
        if (HasPrinterChannel(usbDevice.get())) AddDevice(usbDevice.get(), names);
    }
    return status::kSuccess;
}

void UsbfsDeviceTable::AddDevice(udev_device* usbDevice, std::vector<std::string>& names) {
    UsbIdentity identity;
    if (!ReadUsbIdentity(usbDevice, identity)) return;
    std::string name = MakeEntryName(identity.vendor, identity.product, identity.serial,
                                     kRoutePrefix + identity.sysname);
    AddEntry(std::move(name), std::move(identity), names);
}

// The USB device at that sysfs path as it is now, if it still has a printer
// channel.
bool UsbfsDeviceTable::ReadCurrentIdentity(const UsbIdentity& listed, UsbIdentity& identity) const {
    errno = 0;
    UdevPtr context(udev_new());
    if (!context) return false;
    DevicePtr usbDevice(udev_device_new_from_syspath(context.get(), listed.sysPath.c_str()));
    if (!usbDevice || !HasPrinterChannel(usbDevice.get())) return false;
    return ReadUsbIdentity(usbDevice.get(), identity);
}

}  // namespace

bool IsUsbfsNode(const std::string& target) { return target.rfind(kUsbfsPrefix, 0) == 0; }

std::unique_ptr<IDeviceTable> MakeUsbfsDeviceTable() {
    return std::make_unique<UsbfsDeviceTable>();
}

}  // namespace platform
