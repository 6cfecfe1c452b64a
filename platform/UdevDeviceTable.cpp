// The device table on Linux: every USB printer class device of the usblp
// driver, as libudev lists it. Each entry is named after the USB ids and the
// serial number of its device, and maps to its device node.

#include <cerrno>
#include <cstring>

#include "platform/DeviceRoutes.h"
#include "platform/IdentityTable.h"
#include "platform/StatusCodes.h"
#include "platform/UdevSupport.h"

namespace platform {
namespace {

constexpr const char* kPrinterDriver = "usblp";

// A usbmisc lp* node belongs to a printer when its interface is bound to
// usblp; where the driver link is missing (emulated sysfs), the interface's
// USB class must be the printer class.
bool IsPrinterInterface(udev_device* node) {
    udev_device* interface =
        udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_interface");
    if (interface == nullptr) return false;
    const char* driver = udev_device_get_driver(interface);
    if (driver != nullptr) return std::strcmp(driver, kPrinterDriver) == 0;
    return AttributeOrEmpty(interface, "bInterfaceClass") == kPrinterInterfaceClass;
}

// What tells one printer from another at a device node: the USB ids and
// serial number, and where the serial number is empty the USB device itself
// (its bus path and its device number, which changes at every plug-in).
struct Identity {
    std::string node;     // "/dev/usb/lp0"
    std::string sysname;  // "lp0"
    std::string vendor;   // four upper-case hexadecimal digits
    std::string product;
    std::string serial;  // as the device reports it
    std::string usbPath;
    std::string deviceNumber;

    bool IsSamePrinter(const Identity& other) const {
        if (node != other.node || vendor != other.vendor || product != other.product ||
            serial != other.serial) {
            return false;
        }
        return !serial.empty() || Unit() == other.Unit();
    }

    std::string Unit() const { return usbPath + "#" + deviceNumber; }
};

// The identity of a printer node; false when the node has no device node or
// no USB device with readable ids above it.
bool ReadIdentity(udev_device* node, Identity& identity) {
    const char* deviceNode = udev_device_get_devnode(node);
    if (deviceNode == nullptr) return false;
    udev_device* usbDevice =
        udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_device");
    if (usbDevice == nullptr) return false;
    if (!FormatUsbId(AttributeOrEmpty(usbDevice, "idVendor"), identity.vendor) ||
        !FormatUsbId(AttributeOrEmpty(usbDevice, "idProduct"), identity.product)) {
        return false;
    }
    identity.node = deviceNode;
    identity.sysname = udev_device_get_sysname(node);
    identity.serial = AttributeOrEmpty(usbDevice, "serial");
    identity.usbPath = udev_device_get_syspath(usbDevice);
    identity.deviceNumber = AttributeOrEmpty(usbDevice, "devnum");
    return true;
}

// "USB#VID_vvvv&PID_pppp#serial#lpN".
std::string EntryNameOf(const Identity& identity) {
    return MakeEntryName(identity.vendor, identity.product, identity.serial, identity.sysname);
}

class UdevDeviceTable final : public IdentityTable<Identity> {
protected:
    std::int32_t Enumerate(std::vector<std::string>& names) override;
    bool ReadCurrentIdentity(const Identity& listed, Identity& now) const override;

private:
    void AddNode(udev* context, const char* syspath, std::vector<std::string>& names);
};

// Scans usbmisc for sysname: the printer node of that name as it is now.
EnumeratePtr ScanPrinterNodes(udev* context, const char* sysname, std::int32_t& error) {
    EnumeratePtr enumeration(udev_enumerate_new(context));
    if (!enumeration) {
        error = LastUdevError();
        return nullptr;
    }
    int rc = udev_enumerate_add_match_subsystem(enumeration.get(), "usbmisc");
    if (rc >= 0) rc = udev_enumerate_add_match_sysname(enumeration.get(), sysname);
    if (rc >= 0) rc = udev_enumerate_scan_devices(enumeration.get());
    if (rc < 0) {
        error = -rc;
        return nullptr;
    }
    return enumeration;
}

std::int32_t UdevDeviceTable::Enumerate(std::vector<std::string>& names) {
    errno = 0;
    UdevPtr context(udev_new());
    if (!context) return LastUdevError();
    std::int32_t error = status::kSuccess;
    EnumeratePtr enumeration = ScanPrinterNodes(context.get(), "lp*", error);
    if (!enumeration) return error;

    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
        AddNode(context.get(), udev_list_entry_get_name(entry), names);
    }
    return status::kSuccess;
}

void UdevDeviceTable::AddNode(udev* context, const char* syspath, std::vector<std::string>& names) {
    // A device that vanished since the scan is simply not listed.
    DevicePtr node(udev_device_new_from_syspath(context, syspath));
    if (!node || !IsPrinterInterface(node.get())) return;
    Identity identity;
    if (!ReadIdentity(node.get(), identity)) return;
    std::string name = EntryNameOf(identity);
    AddEntry(std::move(name), std::move(identity), names);
}

bool UdevDeviceTable::ReadCurrentIdentity(const Identity& listed, Identity& identity) const {
    errno = 0;
    UdevPtr context(udev_new());
    if (!context) return false;
    std::int32_t error = status::kSuccess;
    EnumeratePtr enumeration = ScanPrinterNodes(context.get(), listed.sysname.c_str(), error);
    if (!enumeration) return false;
    udev_list_entry* first = udev_enumerate_get_list_entry(enumeration.get());
    if (first == nullptr) return false;
    DevicePtr node(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(first)));
    return node && IsPrinterInterface(node.get()) && ReadIdentity(node.get(), identity);
}

}  // namespace

std::unique_ptr<IDeviceTable> MakeUsblpDeviceTable() { return std::make_unique<UdevDeviceTable>(); }

}  // namespace platform
