// SPDX-License-Identifier: MIT
#pragma once
// What usbrefirm-tool list finds: the connected printers of the package's
// model, each asked only the status and identity commands the updater sends
// first, with the condition and firmware the updater would choose; or every
// USB printer, asked nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/usb/DeviceFile.h"
#include "platform/usb/DeviceTable.h"

class CConfig;

namespace packagetool {

// A firmware file the chosen condition names.
struct FirmwareChoice {
    std::string file;  // as found in the package, else as written
    bool found = false;
};

struct ModelPrinter {
    std::string node;
    std::string route;  // "usblp" or "libusb"
    std::string serial;
    std::string state;   // "ready", "not ready", or what failed
    bool ready = false;  // the version below was read
    std::string version;
    // The condition chosen for the version; "" when none holds it.
    std::string condition;
    // The files it names: one, several for a file choice, none when RFM is empty.
    std::vector<FirmwareChoice> firmware;
    bool choice = false;  // the updater lets the user choose among them
    std::string problem;  // why the printer could not be asked
    std::string fix;      // and what to do about it, where the user can
};

// The printers of config's model; returns 0 or the printer search's status code.
std::int32_t SurveyModelPrinters(const CConfig& config, platform::IDeviceTable& table,
                                 platform::IDeviceFile& device,
                                 std::vector<ModelPrinter>& printers);

struct UsbPrinter {
    std::string node;
    std::string route;
    std::string vendorId;  // four hexadecimal digits
    std::string productId;
    std::string serial;
    bool ofModel = false;  // matches the package's device match text
};

// Every printer of the device table; matchText ("" for none) marks the model's.
std::int32_t ListUsbPrinters(platform::IDeviceTable& table, const std::string& matchText,
                             std::vector<UsbPrinter>& printers);

// What a status code of a printer command means, and for a node that cannot
// be opened what to do about it.
std::string DescribePrinterError(std::int32_t code, std::string* fix = nullptr);

}  // namespace packagetool
