// SPDX-License-Identifier: MIT
#pragma once
// How an emulated printer shows in sysfs and /dev: its node names, which
// interface the kernel driver holds, and the records umockdev builds it from.

#include <string>

#include "tools/emulator/PrinterSpec.h"
#include "tools/emulator/UsbLayout.h"

namespace emulator {

// The usblp node /dev/usb/lpN (not on the libusb route).
bool HasLpNode(Route route);
// The usbfs node /dev/bus/usb/BBB/DDD (not on the usblp route).
bool HasUsbfsNode(Route route);
// The driver bound to the printer: as described, else usblp on both routes.
std::string KernelDriverOf(const PrinterSpec& spec);
// "usblp", "libusb" or "both", as records name the route.
const char* RouteName(Route route);
// "/dev/bus/usb/001/DDD".
std::string UsbfsNode(int deviceNumber);
UsbLayout LayoutOf(const PrinterSpec& spec);
// The interface the lp node hangs below: the one usblp binds to (-1: none).
int LpInterface(const PrinterSpec& spec);
// The interface a kernel driver holds: usblp's, else the command channel's.
int DriverInterface(const PrinterSpec& spec);
// "1-PORT:1.NUMBER", the interface's directory below the USB device's.
std::string InterfaceName(int port, int number);
// The sysfs records of one printer: the usbmisc node (not on the libusb
// route), its interfaces and the USB device with the ids and the serial
// number (and on the libusb route its usbfs node).
std::string SysfsRecords(const std::string& usbPath, int port, int lpNumber, int deviceNumber,
                         const PrinterSpec& spec);

}  // namespace emulator
