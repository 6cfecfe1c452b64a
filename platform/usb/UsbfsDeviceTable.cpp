// SPDX-License-Identifier: MIT
// The device table's libusb route: USB devices with a printer channel
// (UsbDescriptors.h) that no usblp node serves (print systems that drive
// printers through libusb keep usblp unbound). They are read from sysfs,
// where a user without access to the device can still read the ids, the
// serial number and the descriptors; each entry maps to the device's usbfs
// node, /dev/bus/usb/BBB/DDD.

#include <cstdlib>
#include <utility>

#include "platform/usb/DeviceRoutes.h"
#include "platform/usb/IdentityTable.h"
#include "platform/usb/SysfsDevice.h"
#include "platform/usb/UdevSupport.h"
#include "platform/usb/UsbDescriptors.h"

namespace platform {
namespace {

constexpr const char* kRoutePrefix = "usb-";
constexpr const char* kUsbfsPrefix = "/dev/bus/usb/";
// sysfs's descriptors file is read up to this many bytes.
constexpr std::size_t kMaxDescriptorBytes = 1024 * 1024;

// Whether the device's active configuration has the printer channel the
// device file talks through. An unconfigured device has none.
bool HasPrinterChannel(const std::string& usbDevice) {
    const std::string active = sysfs::Attribute(usbDevice, "bConfigurationValue").value_or("");
    const long value = std::strtol(active.c_str(), nullptr, 10);
    if (value <= 0 || value > 255) return false;
    const std::string bytes =
        sysfs::ReadFile(usbDevice, "descriptors", kMaxDescriptorBytes).value_or("");
    const std::vector<UsbConfiguration> configurations = ParseUsbDescriptors(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const UsbConfiguration* configuration =
        FindConfiguration(configurations, static_cast<std::uint8_t>(value));
    return configuration != nullptr && FindPrinterChannel(*configuration).has_value();
}

// What tells one printer from another at a usbfs node: as for an lp node,
// the ids and serial number, and without a serial number the USB device
// itself (its sysfs path and its device number, which changes at every
// plug-in; the node's name changes with it).
struct UsbIdentity {
    std::string node;     // "/dev/bus/usb/003/007"
    std::string sysPath;  // "/sys/devices/.../3-2"
    std::string sysname;  // "3-2", the bus-port path
    UsbDeviceIds ids;

    static const std::vector<std::string>& Scanned(const UdevShared& shared) {
        return shared.devicesWithoutNode;
    }

    // The USB device at that sysfs path, if it has a printer channel.
    static bool Read(const std::string& usbDevice, UsbIdentity& identity) {
        if (!HasPrinterChannel(usbDevice)) return false;
        std::optional<std::string> node = sysfs::DeviceNode(usbDevice);
        if (!node || !IsUsbfsNode(*node) || !ReadUsbDeviceIds(usbDevice, identity.ids)) {
            return false;
        }
        identity.node = std::move(*node);
        identity.sysPath = usbDevice;
        identity.sysname = sysfs::Name(usbDevice);
        return true;
    }

    // A USB device keeps its sysfs path while it stays in its port.
    static std::optional<std::string> Where(const UsbIdentity& listed) { return listed.sysPath; }

    // "USB#VID_vvvv&PID_pppp#serial#usb-B-P".
    std::string EntryName() const { return MakeEntryName(ids, kRoutePrefix + sysname); }

    bool IsSamePrinter(const UsbIdentity& other) const {
        if (sysPath != other.sysPath || ids.vendor != other.ids.vendor ||
            ids.product != other.ids.product || ids.serial != other.ids.serial) {
            return false;
        }
        return !ids.serial.empty() || ids.deviceNumber == other.ids.deviceNumber;
    }

    std::string Unit() const { return sysPath + "#" + ids.deviceNumber; }
};

}  // namespace

bool IsUsbfsNode(const std::string& target) { return target.rfind(kUsbfsPrefix, 0) == 0; }

const char* RouteName(const std::string& target) {
    return IsUsbfsNode(target) ? "libusb" : "usblp";
}

std::unique_ptr<IDeviceTable> MakeUsbfsDeviceTable(std::shared_ptr<UdevShared> shared) {
    return std::make_unique<IdentityTable<UsbIdentity>>(std::move(shared));
}

}  // namespace platform
