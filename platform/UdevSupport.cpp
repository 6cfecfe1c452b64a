// SPDX-License-Identifier: MIT
// Helpers shared by the device table's routes.

#include "platform/UdevSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/StatusCodes.h"
#include "platform/SysfsDevice.h"

namespace platform {

// Scans the USB bus through libudev, sorts what it finds into usblp nodes and devices without one,
// and turns a device's sysfs attributes into ids and an entry name. ScanUsbDevices refills the
// shared lists in place, so they hold one scan at a time. ReadUsbDeviceIds passes both ids through
// FormatUsbId, and MakeEntryName expects them in that form.
std::int32_t LastUdevError() { return errno != 0 ? errno : EIO; }

std::int32_t ScanUsbDevices(UdevShared& shared) {
    shared.lpNodes.clear();
    shared.devicesWithoutNode.clear();
    if (!shared.context) return status::kNoMemory;
    // LastUdevError reads errno after the call, so a value left by earlier work would otherwise be
    // returned as this failure.
    errno = 0;
    EnumeratePtr enumeration(udev_enumerate_new(shared.context.get()));
    if (!enumeration) return LastUdevError();
    int rc = udev_enumerate_add_match_subsystem(enumeration.get(), "usb");
    if (rc >= 0) rc = udev_enumerate_scan_devices(enumeration.get());
    // These libudev calls return a negative errno value; the sign is turned to match the positive
    // codes returned elsewhere.
    if (rc < 0) return -rc;

    // The USB bus lists devices ("1-2") and their interfaces ("1-2:1.0"),
    // each interface after its device. usblp puts its node under the
    // interface it drives (".../1-2:1.0/usbmisc/lp0").
    std::set<std::string> served;
    // Devices wait here until the loop ends: "1-2" arrives before "1-2:1.0" can show whether it
    // has an lp node.
    std::vector<std::string> devices;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
        std::string path = udev_list_entry_get_name(entry);
        if (sysfs::Name(path).find(':') == std::string::npos) {
            devices.push_back(std::move(path));
            continue;
        }
        const std::string nodes = path + "/usbmisc";
        const std::vector<std::string> lpNames = sysfs::Children(nodes, "lp");
        if (lpNames.empty()) continue;
        served.insert(sysfs::Parent(path));
        for (const std::string& name : lpNames) shared.lpNodes.push_back(nodes + "/" + name);
    }
    for (std::string& device : devices) {
        if (served.count(device) == 0) shared.devicesWithoutNode.push_back(std::move(device));
    }
    return status::kSuccess;
}

bool ReadUsbDeviceIds(const std::string& usbDevice, UsbDeviceIds& ids) {
    if (!FormatUsbId(sysfs::Attribute(usbDevice, "idVendor").value_or(""), ids.vendor) ||
        !FormatUsbId(sysfs::Attribute(usbDevice, "idProduct").value_or(""), ids.product)) {
        return false;
    }
    ids.serial = sysfs::Attribute(usbDevice, "serial").value_or("");
    ids.deviceNumber = sysfs::Attribute(usbDevice, "devnum").value_or("");
    return true;
}

bool FormatUsbId(const std::string& text, std::string& formatted) {
    if (text.empty()) return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 16);
    // Rejects text without digits, text with anything after them, and values needing more than
    // four digits, so the result fits the buffer: "1a" gives "001A".
    if (end == text.c_str() || *end != '\0' || value > 0xFFFF) return false;
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04lX", value);
    formatted = buffer;
    return true;
}

std::string MakeEntryName(const UsbDeviceIds& ids, const std::string& route) {
    std::string field = ids.serial;
    for (char& c : field) {
        if (c == '#') c = '_';
    }
    // Serial "A#1" on route "lp0" ends the name in "#A_1#lp0"; an empty serial keeps its place as
    // "##".
    return "USB#VID_" + ids.vendor + "&PID_" + ids.product + "#" + field + "#" + route;
}

}  // namespace platform
