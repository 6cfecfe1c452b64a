// SPDX-License-Identifier: MIT
#pragma once
// What usbrefirm-tool list finds: the connected printers of the package's
// model, each asked only the status and identity commands the updater sends
// first, with the condition and firmware the updater would choose; or every
// USB printer, asked nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DeviceFile.h"
#include "platform/DeviceTable.h"

class CConfig;

namespace tool {

struct ModelPrinter {
    std::string node;
    std::string serial;
    std::string state;      // "ready", "not ready", or what failed
    std::string version;    // "" when it was not read
    std::string condition;  // the condition chosen, or why none
    std::string firmware;   // the file it names, or the files it offers
    std::string problem;    // why the printer could not be asked, and the fix
};

// The printers of config's model; returns 0 or the printer search's status code.
std::int32_t SurveyModelPrinters(const CConfig& config, platform::IDeviceTable& table,
                                 platform::IDeviceFile& device,
                                 std::vector<ModelPrinter>& printers);

struct UsbPrinter {
    std::string node;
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

}  // namespace tool
