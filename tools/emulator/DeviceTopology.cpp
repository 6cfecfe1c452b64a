// SPDX-License-Identifier: MIT
// The device topology an emulated printer publishes: the sysfs records of
// its lp node, its interfaces and its USB device, in umockdev's text form.

#include "tools/emulator/DeviceTopology.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "tools/emulator/PrinterLogic.h"

namespace emulator {
namespace {

constexpr int kBusNumber = 1;

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

// The usbfs node's lines of a USB device record: the node's file holds the
// descriptors, as usbfs gives them to a read, and sysfs has them too.
std::string UsbfsLines(int deviceNumber, const PrinterSpec& spec) {
    const std::string node = UsbfsNode(deviceNumber);
    const std::string descriptors =
        HexBytes(LayoutDescriptors(spec.vendorId, spec.productId, LayoutOf(spec)));
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "E: BUSNUM=%03d\nE: DEVNUM=%03d\n", kBusNumber,
                  deviceNumber);
    // umockdev reads a node's contents in upper-case hexadecimal only.
    std::string contents = descriptors;
    std::transform(contents.begin(), contents.end(), contents.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string text = "N: " + node.substr(std::strlen("/dev/")) + "=" + contents + "\n";
    text += "E: DEVNAME=" + node + "\n" + numbers;
    text += "A: busnum=" + std::to_string(kBusNumber) + "\n";
    text += "A: bConfigurationValue=1\nA: speed=480\n";
    text += "H: descriptors=" + descriptors + "\n";
    return text;
}

// One interface directory as sysfs shows it: the numbers of its current
// setting, which is setting 0 until a program chooses another.
std::string InterfaceRecord(const std::string& usbPath, int port, int number,
                            const UsbInterfaceSpec& interface, const std::string& driver) {
    const UsbAltSettingSpec& current = interface.altSettings.front();
    char fields[160];
    std::snprintf(fields, sizeof fields,
                  "A: bInterfaceNumber=%02x\nA: bAlternateSetting= 0\nA: bInterfaceClass=%02x\n"
                  "A: bInterfaceSubClass=%02x\nA: bInterfaceProtocol=%02x\n"
                  "A: bNumEndpoints=%02zx\n",
                  number, current.interfaceClass, current.subClass, current.protocol,
                  current.endpoints.size());
    std::string text = "P: " + usbPath + "/" + InterfaceName(port, number) + "\n";
    text += "E: DEVTYPE=usb_interface\nE: SUBSYSTEM=usb\n";
    text += fields;
    if (!driver.empty()) text += "L: driver=../../../../../../bus/usb/drivers/" + driver + "\n";
    return text + "\n";
}

std::string LpRecord(const std::string& usbPath, int port, int lpNumber, const PrinterSpec& spec) {
    const std::string lp = "lp" + std::to_string(lpNumber);
    const std::string interface = InterfaceName(port, LpInterface(spec));
    std::string text = "P: " + usbPath + "/" + interface + "/usbmisc/" + lp + "\n";
    text += "N: usb/" + lp + "\n";
    text += "E: DEVNAME=/dev/usb/" + lp + "\nE: SUBSYSTEM=usbmisc\nE: MAJOR=180\n";
    text += "E: MINOR=" + std::to_string(lpNumber) + "\n";
    text += "A: dev=180:" + std::to_string(lpNumber) + "\n";
    text += "L: device=../../../" + interface + "\n\n";
    return text;
}

std::string UsbDeviceRecord(const std::string& usbPath, int deviceNumber, const PrinterSpec& spec) {
    std::string text = "P: " + usbPath + "\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\n";
    text += "A: idVendor=" + Hex4(spec.vendorId) + "\n";
    text += "A: idProduct=" + Hex4(spec.productId) + "\n";
    text += "A: devnum=" + std::to_string(deviceNumber) + "\n";
    if (spec.serial) text += "A: serial=" + *spec.serial + "\n";
    if (HasUsbfsNode(spec.route)) text += UsbfsLines(deviceNumber, spec);
    return text;
}

}  // namespace

bool HasLpNode(Route route) { return route != Route::kLibusb; }
bool HasUsbfsNode(Route route) { return route != Route::kUsblp; }

std::string KernelDriverOf(const PrinterSpec& spec) {
    if (!spec.kernelDriver.empty() || spec.route != Route::kBoth) return spec.kernelDriver;
    return "usblp";
}

const char* RouteName(Route route) {
    switch (route) {
        case Route::kLibusb:
            return "libusb";
        case Route::kBoth:
            return "both";
        case Route::kUsblp:
            break;
    }
    return "usblp";
}

std::string UsbfsNode(int deviceNumber) {
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", kBusNumber, deviceNumber);
    return node;
}

UsbLayout LayoutOf(const PrinterSpec& spec) {
    return spec.usbLayout.empty() ? DefaultLayout(spec.interfaceClass) : spec.usbLayout;
}

// The plain layout keeps its one interface whatever its class, so a printer
// of another class still shows as one the table must leave out.
int LpInterface(const PrinterSpec& spec) {
    return spec.usbLayout.empty() ? 0 : UsblpInterface(spec.usbLayout);
}

int DriverInterface(const PrinterSpec& spec) {
    const int lp = LpInterface(spec);
    if (lp >= 0) return lp;
    const std::optional<CommandChannel> channel = FindCommandChannel(LayoutOf(spec));
    return channel ? channel->interfaceNumber : 0;
}

std::string InterfaceName(int port, int number) {
    return "1-" + std::to_string(port) + ":1." + std::to_string(number);
}

std::string SysfsRecords(const std::string& usbPath, int port, int lpNumber, int deviceNumber,
                         const PrinterSpec& spec) {
    std::string text;
    if (HasLpNode(spec.route)) text += LpRecord(usbPath, port, lpNumber, spec);
    const UsbLayout layout = LayoutOf(spec);
    const int driverInterface = DriverInterface(spec);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const int number = static_cast<int>(i);
        text += InterfaceRecord(usbPath, port, number, layout[i],
                                number == driverInterface ? KernelDriverOf(spec) : "");
    }
    return text + UsbDeviceRecord(usbPath, deviceNumber, spec);
}

}  // namespace emulator
