// SPDX-License-Identifier: MIT
#pragma once
// What the device table's two routes share: libudev's owning pointers, the
// one scan of the USB bus, the USB ids read from sysfs and the entry names
// both routes give.

#include <libudev.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct UdevDeleter {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_enumerate* enumeration) const { udev_enumerate_unref(enumeration); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, UdevDeleter>;

// What the two routes of one device table share: one libudev context for
// the table's whole life, and the last scan of the USB bus, from which both
// routes take their printers. A USB device with a usblp node is the usblp
// route's alone.
struct UdevShared {
    UdevPtr context{udev_new()};
    std::vector<std::string> lpNodes;             // sysfs paths of usblp nodes
    std::vector<std::string> devicesWithoutNode;  // sysfs paths of USB devices
};

// Lists the USB bus once, in the system's order, and fills both lists of
// shared from it. 0, or errno of a failed scan.
std::int32_t ScanUsbDevices(UdevShared& shared);

// The USB interface class of printers, as sysfs writes it.
constexpr const char* kPrinterInterfaceClass = "07";

// libudev reports failures through errno; keeps a failure nonzero even when
// it did not set one.
std::int32_t LastUdevError();

// A four-digit upper-case hexadecimal id from a sysfs text such as "feed".
bool FormatUsbId(const std::string& text, std::string& formatted);

// What a USB device's sysfs folder tells of it: the ids (four upper-case
// hexadecimal digits each), the serial number as the device reports it, and
// the device number, which changes at every plug-in.
struct UsbDeviceIds {
    std::string vendor;
    std::string product;
    std::string serial;
    std::string deviceNumber;
};
// False when the device has no readable ids.
bool ReadUsbDeviceIds(const std::string& usbDevice, UsbDeviceIds& ids);

// "USB#VID_vvvv&PID_pppp#serial#route": '#' separates the fields, so a '#'
// inside the serial number becomes '_'.
std::string MakeEntryName(const UsbDeviceIds& ids, const std::string& route);

}  // namespace platform
