// The device table on Linux: every USB printer class device of the usblp
// driver, as libudev lists it. Each entry is named after the USB ids and the
// serial number of its device, and maps to its device node.

#include <libudev.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "platform/StatusCodes.h"
#include "platform/DeviceTable.h"

namespace platform {
namespace {

struct UdevDeleter {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_enumerate* enumeration) const { udev_enumerate_unref(enumeration); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, UdevDeleter>;
using DevicePtr = std::unique_ptr<udev_device, UdevDeleter>;

constexpr const char* kPrinterDriver = "usblp";
constexpr const char* kPrinterInterfaceClass = "07";

// libudev reports failures through errno; keep a failure nonzero even when it
// did not set one.
std::int32_t LastError() { return errno != 0 ? errno : EIO; }

std::string AttributeOrEmpty(udev_device* device, const char* name) {
    const char* value = udev_device_get_sysattr_value(device, name);
    return value != nullptr ? std::string(value) : std::string();
}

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

// A four-digit upper-case hexadecimal id from a sysfs text such as "04b8".
bool FormatUsbId(const std::string& text, std::string& formatted) {
    if (text.empty()) return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (end == text.c_str() || *end != '\0' || value > 0xFFFF) return false;
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04lX", value);
    formatted = buffer;
    return true;
}

// "USB#VID_vvvv&PID_pppp#serial#lpN"; false when the node has no USB device
// with readable ids above it.
bool MakeEntryName(udev_device* node, std::string& name) {
    udev_device* usbDevice =
        udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_device");
    if (usbDevice == nullptr) return false;
    std::string vendor;
    std::string product;
    if (!FormatUsbId(AttributeOrEmpty(usbDevice, "idVendor"), vendor) ||
        !FormatUsbId(AttributeOrEmpty(usbDevice, "idProduct"), product)) {
        return false;
    }
    // '#' separates the fields of the name, so it can't stay inside the serial.
    std::string serial = AttributeOrEmpty(usbDevice, "serial");
    for (char& c : serial) {
        if (c == '#') c = '_';
    }
    name = "USB#VID_" + vendor + "&PID_" + product + "#" + serial + "#" +
           udev_device_get_sysname(node);
    return true;
}

class UdevDeviceTable final : public IDeviceTable {
public:
    bool IsSystemSupported() const override { return true; }

    std::int32_t ListNames(std::vector<std::string>& names) override {
        names.clear();
        m_targets.clear();
        try {
            std::int32_t result = Enumerate(names);
            if (result != status::kSuccess) {
                names.clear();
                m_targets.clear();
            }
            return result;
        } catch (const std::bad_alloc&) {
            names.clear();
            m_targets.clear();
            return status::kNoMemory;
        }
    }

    bool QueryTarget(const std::string& name, std::string& target) override {
        auto found = m_targets.find(name);
        if (found == m_targets.end()) return false;
        target = found->second;
        return true;
    }

private:
    std::int32_t Enumerate(std::vector<std::string>& names);
    void AddEntry(udev* context, const char* syspath, std::vector<std::string>& names);

    // Name to device node of the last listing; the discovery asks for the
    // target of every listed name for each new entry, so lookups must be cheap.
    std::unordered_map<std::string, std::string> m_targets;
};

std::int32_t UdevDeviceTable::Enumerate(std::vector<std::string>& names) {
    errno = 0;
    UdevPtr context(udev_new());
    if (!context) return LastError();
    EnumeratePtr enumeration(udev_enumerate_new(context.get()));
    if (!enumeration) return LastError();
    int rc = udev_enumerate_add_match_subsystem(enumeration.get(), "usbmisc");
    if (rc >= 0) rc = udev_enumerate_add_match_sysname(enumeration.get(), "lp*");
    if (rc >= 0) rc = udev_enumerate_scan_devices(enumeration.get());
    if (rc < 0) return -rc;

    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
        AddEntry(context.get(), udev_list_entry_get_name(entry), names);
    }
    return status::kSuccess;
}

void UdevDeviceTable::AddEntry(udev* context, const char* syspath,
                               std::vector<std::string>& names) {
    // A device that vanished since the scan is simply not listed.
    DevicePtr node(udev_device_new_from_syspath(context, syspath));
    if (!node) return;
    const char* deviceNode = udev_device_get_devnode(node.get());
    if (deviceNode == nullptr || !IsPrinterInterface(node.get())) return;
    std::string name;
    if (!MakeEntryName(node.get(), name)) return;
    if (m_targets.emplace(name, deviceNode).second) names.push_back(name);
}

}  // namespace

std::unique_ptr<IDeviceTable> MakeSystemDeviceTable() {
    return std::make_unique<UdevDeviceTable>();
}

}  // namespace platform
