// SPDX-License-Identifier: MIT
#pragma once
// The table of printer devices the system knows: each entry's name carries the
// USB vendor and product ids and the serial number, and maps to a device node.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class IDeviceTable {
public:
    virtual ~IDeviceTable() = default;

    // Whether the system can run a printer search at all.
    virtual bool IsSystemSupported() const = 0;

    // Replaces names with every printer entry, in the order the system lists
    // them: "USB#VID_vvvv&PID_pppp#serial#lpN", or "...#serial#usb-B-P" for a
    // printer reached through its usbfs node (B-P the bus-port path). Returns 0,
    // or errno of a failed enumeration, or status::kNoMemory.
    virtual std::int32_t ListNames(std::vector<std::string>& names) = 0;

    // The device node of a name (for example "/dev/usb/lp0" or
    // "/dev/bus/usb/003/007"); false when the name is not known.
    virtual bool QueryTarget(const std::string& name, std::string& target) = 0;

    // The device node of a name, asked of the system now: true only while the
    // node still belongs to the printer the listing found under that name (the
    // same vendor, product and serial number; without a serial number, the
    // same USB device: bus path and device number). Device numbers are reused,
    // so a node may pass to another printer at any time after the listing.
    // unit tells the USB device itself (its sysfs path and device number):
    // another unit at the node, even one with the same serial number, or the
    // same printer plugged in again, gives a different text.
    virtual bool ConfirmTarget(const std::string& name, std::string& target, std::string& unit) = 0;
};

// The route by which a target is reached, as the update record names it:
// "usblp" or "libusb" on Linux, "usbprint" on Windows.
const char* RouteName(const std::string& target);

// The printers bound to the kernel's usblp driver, then the USB printers that
// have no usblp node and are driven through libusb instead; found with libudev.
std::unique_ptr<IDeviceTable> MakeSystemDeviceTable();

}  // namespace platform
