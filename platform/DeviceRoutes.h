// SPDX-License-Identifier: MIT
#pragma once
// The two routes to a printer behind the device table and the device file:
// the usblp driver's node (/dev/usb/lpN), and the USB device's usbfs node
// (/dev/bus/usb/BBB/DDD) driven with libusb where no usblp node exists.

#include <memory>
#include <string>

#include "platform/DeviceFile.h"
#include "platform/DeviceTable.h"

namespace platform {

struct UdevShared;

// Both list what the last ScanUsbDevices of shared found (UdevSupport.h).
// The printers bound to usblp, one entry per lp node.
std::unique_ptr<IDeviceTable> MakeUsblpDeviceTable(std::shared_ptr<UdevShared> shared);
// USB devices with a printer channel and no usblp node; their names end in
// "usb-" and the device's bus-port path, e.g. "usb-3-2.1".
std::unique_ptr<IDeviceTable> MakeUsbfsDeviceTable(std::shared_ptr<UdevShared> shared);

// Whether a target is a usbfs node, the libusb route's target.
bool IsUsbfsNode(const std::string& target);

std::unique_ptr<IDeviceFile> MakeNodeDeviceFile(int timeoutMs);
std::unique_ptr<IDeviceFile> MakeLibusbDeviceFile(int timeoutMs);

}  // namespace platform
