// The device table's usblp route: every printer node of the usblp driver
// (/dev/usb/lpN). Each entry is named after the USB ids and the serial number
// of its device, and maps to its device node.

#include <cerrno>
#include <utility>

#include "platform/DeviceRoutes.h"
#include "platform/IdentityTable.h"
#include "platform/StatusCodes.h"
#include "platform/SysfsDevice.h"
#include "platform/UdevSupport.h"

namespace platform {
namespace {

constexpr const char* kPrinterDriver = "usblp";
// Where sysfs keeps a link to every usbmisc node by its name.
constexpr const char* kNodeClass = "/sys/class/usbmisc/";

// What tells one printer from another at a device node: the USB ids and
// serial number, and where the serial number is empty the USB device itself
// (its bus path and its device number, which changes at every plug-in).
struct Identity {
    std::string node;     // "/dev/usb/lp0"
    std::string sysname;  // "lp0"
    std::string usbPath;  // the USB device's sysfs folder
    UsbDeviceIds ids;

    bool IsSamePrinter(const Identity& other) const {
        if (node != other.node || ids.vendor != other.ids.vendor ||
            ids.product != other.ids.product || ids.serial != other.ids.serial) {
            return false;
        }
        return !ids.serial.empty() || Unit() == other.Unit();
    }

    std::string Unit() const { return usbPath + "#" + ids.deviceNumber; }
};

// A usbmisc node is a printer's when its interface is bound to usblp; where
// the driver link is missing (emulated sysfs), the interface's USB class must
// be the printer class.
bool IsPrinterInterface(const std::string& interface) {
    if (std::optional<std::string> driver = sysfs::LinkName(interface, "driver")) {
        return *driver == kPrinterDriver;
    }
    return sysfs::Attribute(interface, "bInterfaceClass") == kPrinterInterfaceClass;
}

// The identity of the printer node at that sysfs path (".../1-2:1.0/usbmisc/lp0");
// false when it has no device node, is not a printer's, or its USB device has
// no readable ids.
bool ReadIdentity(const std::string& nodePath, Identity& identity) {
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

class UsblpDeviceTable final : public IdentityTable<Identity> {
public:
    explicit UsblpDeviceTable(std::shared_ptr<UdevShared> shared) : m_shared(std::move(shared)) {}

protected:
    std::int32_t Enumerate(std::vector<std::string>& names) override {
        for (const std::string& nodePath : m_shared->lpNodes) {
            // A node that vanished since the scan is simply not listed.
            Identity identity;
            if (!ReadIdentity(nodePath, identity)) continue;
            std::string name = MakeEntryName(identity.ids, identity.sysname);
            AddEntry(std::move(name), std::move(identity), names);
        }
        return status::kSuccess;
    }

    // The node of that name as it is now: sysfs's link by the node's name
    // leads to whichever device holds it.
    bool ReadCurrentIdentity(const Identity& listed, Identity& identity) const override {
        std::optional<std::string> nodePath = sysfs::LinkTarget(kNodeClass + listed.sysname);
        return nodePath && ReadIdentity(*nodePath, identity);
    }

private:
    std::shared_ptr<UdevShared> m_shared;
};

}  // namespace

std::unique_ptr<IDeviceTable> MakeUsblpDeviceTable(std::shared_ptr<UdevShared> shared) {
    return std::make_unique<UsblpDeviceTable>(std::move(shared));
}

}  // namespace platform
