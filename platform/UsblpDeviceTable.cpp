// SPDX-License-Identifier: MIT
// The device table's usblp route: every printer node of the usblp driver
// (/dev/usb/lpN). Each entry is named after the USB ids and the serial number
// of its device, and maps to its device node.

#include <optional>
#include <utility>

#include "platform/DeviceRoutes.h"
#include "platform/IdentityTable.h"
#include "platform/SysfsDevice.h"
#include "platform/UdevSupport.h"

namespace platform {
namespace {

constexpr const char* kPrinterDriver = "usblp";
// Where sysfs keeps a link to every usbmisc node by its name.
constexpr const char* kNodeClass = "/sys/class/usbmisc/";

// A usbmisc node is a printer's when its interface is bound to usblp; where
// the driver link is missing (emulated sysfs), the interface's USB class must
// be the printer class.
bool IsPrinterInterface(const std::string& interface) {
    if (std::optional<std::string> driver = sysfs::LinkName(interface, "driver")) {
        return *driver == kPrinterDriver;
    }
    return sysfs::Attribute(interface, "bInterfaceClass") == kPrinterInterfaceClass;
}

// What tells one printer from another at a device node: the USB ids and
// serial number, and where the serial number is empty the USB device itself
// (its bus path and its device number, which changes at every plug-in).
struct UsblpIdentity {
    std::string node;     // "/dev/usb/lp0"
    std::string sysname;  // "lp0"
    std::string usbPath;  // the USB device's sysfs folder
    UsbDeviceIds ids;

    static const std::vector<std::string>& Scanned(const UdevShared& shared) {
        return shared.lpNodes;
    }

    // The printer node at that sysfs path (".../1-2:1.0/usbmisc/lp0"); false
    // when it has no device node, is not a printer's, or its USB device has
    // no readable ids.
    static bool Read(const std::string& nodePath, UsblpIdentity& identity) {
        const std::string nodeClass = sysfs::Parent(nodePath);
        if (sysfs::Name(nodeClass) != "usbmisc") return false;
        const std::string interface = sysfs::Parent(nodeClass);
        if (!IsPrinterInterface(interface)) return false;
        const std::string usbDevice = sysfs::Parent(interface);
        std::optional<std::string> node = sysfs::DeviceNode(nodePath);
        if (!node || !ReadUsbDeviceIds(usbDevice, identity.ids)) return false;
        identity.node = std::move(*node);
        identity.sysname = sysfs::Name(nodePath);
        identity.usbPath = usbDevice;
        return true;
    }

    // sysfs's link by the node's name leads to whichever device holds it now.
    static std::optional<std::string> Where(const UsblpIdentity& listed) {
        return sysfs::LinkTarget(kNodeClass + listed.sysname);
    }

    // "USB#VID_vvvv&PID_pppp#serial#lpN".
    std::string EntryName() const { return MakeEntryName(ids, sysname); }

    bool IsSamePrinter(const UsblpIdentity& other) const {
        if (node != other.node || ids.vendor != other.ids.vendor ||
            ids.product != other.ids.product || ids.serial != other.ids.serial) {
            return false;
        }
        return !ids.serial.empty() || Unit() == other.Unit();
    }

    std::string Unit() const { return usbPath + "#" + ids.deviceNumber; }
};

}  // namespace

std::unique_ptr<IDeviceTable> MakeUsblpDeviceTable(std::shared_ptr<UdevShared> shared) {
    return std::make_unique<IdentityTable<UsblpIdentity>>(std::move(shared));
}

}  // namespace platform
