#pragma once
// Small libudev helpers shared by the device table's two routes: owning
// pointers, sysfs attributes and the entry names both routes give.

#include <libudev.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct UdevDeleter {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_enumerate* enumeration) const { udev_enumerate_unref(enumeration); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, UdevDeleter>;
using DevicePtr = std::unique_ptr<udev_device, UdevDeleter>;

// The USB interface class of printers, as sysfs writes it.
constexpr const char* kPrinterInterfaceClass = "07";

// libudev reports failures through errno; keeps a failure nonzero even when
// it did not set one.
std::int32_t LastUdevError();

std::string AttributeOrEmpty(udev_device* device, const char* name);

// A four-digit upper-case hexadecimal id from a sysfs text such as "feed".
bool FormatUsbId(const std::string& text, std::string& formatted);

// "USB#VID_vvvv&PID_pppp#serial#route": '#' separates the fields, so a '#'
// inside the serial number becomes '_'.
std::string MakeEntryName(const std::string& vendor, const std::string& product,
                          const std::string& serial, const std::string& route);

}  // namespace platform
