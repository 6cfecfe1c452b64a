// SPDX-License-Identifier: MIT
#pragma once
// A USB device's raw descriptors, as sysfs's `descriptors` attribute and a
// read of the usbfs node give them (the device descriptor, then each
// configuration with its interface and endpoint descriptors), and the
// printer channel the updater talks through.
//
// The channel is the one usblp would choose for commands that need replies:
// a printer-class alternate setting of protocol 2 (bidirectional, subclass 1)
// with a bulk OUT and a bulk IN endpoint; of several, the first interface and
// its first such setting. Protocol 1 has no way back, protocol 3 wraps the
// bytes in packets, and protocol 4 (IPP over USB) carries HTTP: commands sent
// there would reach the printer's web server, or nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

struct UsbEndpoint {
    std::uint8_t address = 0;     // bit 7 set: IN
    std::uint8_t attributes = 0;  // bits 0-1: the transfer type (2 bulk)
    std::uint16_t maxPacketSize = 0;
};

struct UsbAltSetting {
    std::uint8_t interfaceNumber = 0;
    std::uint8_t alternateSetting = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t interfaceSubClass = 0;
    std::uint8_t interfaceProtocol = 0;
    std::vector<UsbEndpoint> endpoints;
};

struct UsbConfiguration {
    std::uint8_t value = 0;                  // bConfigurationValue
    std::vector<UsbAltSetting> altSettings;  // in descriptor order
};

// The configurations in the bytes; what follows a malformed descriptor is
// left out. Empty when even the device descriptor is not whole.
std::vector<UsbConfiguration> ParseUsbDescriptors(const std::uint8_t* bytes, std::size_t size);

// The configuration of that value; the first one when value is 0 (not
// known); nullptr when there is none.
const UsbConfiguration* FindConfiguration(const std::vector<UsbConfiguration>& configurations,
                                          std::uint8_t value);

// Where the updater's commands go.
struct PrinterChannel {
    int interfaceNumber = -1;
    int altSetting = 0;
    int altSettingCount = 1;  // of that interface: more than one must be selected
    std::uint8_t outEndpoint = 0;
    std::uint8_t inEndpoint = 0;
    std::uint16_t inPacketSize = 0;
};

std::optional<PrinterChannel> FindPrinterChannel(const UsbConfiguration& configuration);

}  // namespace platform
