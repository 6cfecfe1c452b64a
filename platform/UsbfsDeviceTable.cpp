// The device table's libusb route: USB devices with a printer-class interface
// that no usblp node serves (print systems that drive printers through libusb
// keep usblp unbound). libudev lists them from sysfs, where a user without
// access to the device can still read the ids and the serial number; each
// entry maps to the device's usbfs node, /dev/bus/usb/BBB/DDD.

#include <cstring>
#include <set>

#include "platform/DeviceRoutes.h"
#include "platform/IdentityTable.h"
#include "platform/StatusCodes.h"
#include "platform/UdevSupport.h"

namespace platform {
namespace {

constexpr const char* kRoutePrefix = "usb-";
constexpr const char* kUsbfsPrefix = "/dev/bus/usb/";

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

// A scan of one kind of device; nullptr with the error on failure.
EnumeratePtr Scan(udev* context, const char* subsystem, const char* devtype, udev_device* parent,
                  std::int32_t& error) {
    EnumeratePtr enumeration(udev_enumerate_new(context));
    if (!enumeration) {
        error = LastUdevError();
        return nullptr;
    }
    udev_enumerate* e = enumeration.get();
    int rc = udev_enumerate_add_match_subsystem(e, subsystem);
    if (rc >= 0 && devtype != nullptr)
        rc = udev_enumerate_add_match_property(e, "DEVTYPE", devtype);
    if (rc >= 0 && devtype != nullptr) {
        rc = udev_enumerate_add_match_sysattr(e, "bInterfaceClass", kPrinterInterfaceClass);
    }
    if (rc >= 0 && parent != nullptr) rc = udev_enumerate_add_match_parent(e, parent);
    if (rc >= 0) rc = udev_enumerate_scan_devices(e);
    if (rc < 0) {
        error = -rc;
        return nullptr;
    }
    return enumeration;
}

EnumeratePtr ScanPrinterInterfaces(udev* context, udev_device* parent, std::int32_t& error) {
    return Scan(context, "usb", "usb_interface", parent, error);
}

// The sysfs paths of the USB devices that have a usblp node: that route
// serves them.
std::int32_t CollectNodeDevices(udev* context, std::set<std::string>& devices) {
    std::int32_t error = status::kSuccess;
    EnumeratePtr nodes = Scan(context, "usbmisc", nullptr, nullptr, error);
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
    EnumeratePtr interfaces = ScanPrinterInterfaces(context.get(), nullptr, error);
    if (!interfaces) return error;

    std::set<std::string> seen;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(interfaces.get())) {
        // A device that vanished since the scan is simply not listed.
        DevicePtr interface(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!interface) continue;
        udev_device* usbDevice =
            udev_device_get_parent_with_subsystem_devtype(interface.get(), "usb", "usb_device");
        if (usbDevice == nullptr) continue;
        std::string sysPath = udev_device_get_syspath(usbDevice);
        // One entry per device, however many printer interfaces it has.
        if (served.count(sysPath) != 0 || !seen.insert(sysPath).second) continue;
        AddDevice(usbDevice, names);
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

// The USB device at that sysfs path as it is now, if it still has a
// printer-class interface.
bool UsbfsDeviceTable::ReadCurrentIdentity(const UsbIdentity& listed, UsbIdentity& identity) const {
    errno = 0;
    UdevPtr context(udev_new());
    if (!context) return false;
    DevicePtr usbDevice(udev_device_new_from_syspath(context.get(), listed.sysPath.c_str()));
    if (!usbDevice) return false;
    std::int32_t error = status::kSuccess;
    EnumeratePtr interfaces = ScanPrinterInterfaces(context.get(), usbDevice.get(), error);
    if (!interfaces || udev_enumerate_get_list_entry(interfaces.get()) == nullptr) return false;
    return ReadUsbIdentity(usbDevice.get(), identity);
}

}  // namespace

bool IsUsbfsNode(const std::string& target) { return target.rfind(kUsbfsPrefix, 0) == 0; }

std::unique_ptr<IDeviceTable> MakeUsbfsDeviceTable() {
    return std::make_unique<UsbfsDeviceTable>();
}

}  // namespace platform
