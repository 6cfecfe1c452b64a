// SPDX-License-Identifier: MIT
// The descriptor walk the device table and the libusb device file share, so
// the printers listed are exactly those the file can open.

#include "platform/UsbDescriptors.h"

#include <algorithm>

namespace platform {
namespace {

// Turns raw descriptor bytes into configurations with their alternate settings and endpoints, then
// picks one configuration's bulk endpoint pair for a bidirectional printer. ParseUsbDescriptors
// splits the bytes by configuration and ParseConfiguration fills each one; FindConfiguration
// selects one of them for FindPrinterChannel. Lengths come from the bytes themselves, so both
// walks test them against the size given before reading on.
constexpr std::uint8_t kDeviceType = 1;
constexpr std::uint8_t kConfigurationType = 2;
constexpr std::uint8_t kInterfaceType = 4;
constexpr std::uint8_t kEndpointType = 5;
constexpr std::size_t kDeviceLength = 18;
constexpr std::size_t kConfigurationLength = 9;
constexpr std::size_t kInterfaceLength = 9;
constexpr std::size_t kEndpointLength = 7;

constexpr std::uint8_t kPrinterClass = 7;
constexpr std::uint8_t kPrinterSubClass = 1;
constexpr std::uint8_t kBidirectionalProtocol = 2;
constexpr std::uint8_t kTransferTypeMask = 0x03;
constexpr std::uint8_t kBulk = 2;
constexpr std::uint8_t kDirectionIn = 0x80;
// The packet size is in bits 0 to 10 of its word: 0x1400 gives 0x0400, or 1024 bytes.
constexpr std::uint16_t kPacketSizeMask = 0x07FF;

// Descriptor words are little endian whatever the host's order: bytes 0x20, 0x01 give 0x0120.
std::uint16_t Word(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The interfaces and endpoints of one configuration's descriptors.
void ParseConfiguration(const std::uint8_t* bytes, std::size_t size, UsbConfiguration& config) {
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = bytes[at];
        // A length of 0 would keep the walk on the same descriptor for ever, and one past the end
        // would read beyond the bytes. Settings gathered so far stay in config.
        if (length < 2 || at + length > size) return;
        const std::uint8_t* d = bytes + at;
        if (d[1] == kInterfaceType && length >= kInterfaceLength) {
            UsbAltSetting setting;
            setting.interfaceNumber = d[2];
            setting.alternateSetting = d[3];
            setting.interfaceClass = d[5];
            setting.interfaceSubClass = d[6];
            setting.interfaceProtocol = d[7];
            config.altSettings.push_back(setting);
        } else if (d[1] == kEndpointType && length >= kEndpointLength &&
                   !config.altSettings.empty()) {
            // An endpoint belongs to the interface descriptor last seen before it, so it goes to
            // the newest setting; one that comes before any setting is skipped.
            config.altSettings.back().endpoints.push_back(
                UsbEndpoint{d[2], d[3], static_cast<std::uint16_t>(Word(d + 4) & kPacketSizeMask)});
        }
        // Descriptors of other types are stepped over by their own length.
        at += length;
    }
}

bool IsBulk(const UsbEndpoint& endpoint) {
    return (endpoint.attributes & kTransferTypeMask) == kBulk;
}

bool IsBidirectionalPrinter(const UsbAltSetting& setting) {
    return setting.interfaceClass == kPrinterClass &&
           setting.interfaceSubClass == kPrinterSubClass &&
           setting.interfaceProtocol == kBidirectionalProtocol;
}

// The setting's first bulk OUT and first bulk IN endpoint, if it has both.
bool ReadEndpoints(const UsbAltSetting& setting, PrinterChannel& channel) {
    // Address 0 in channel means not found yet, so the caller must pass a fresh one.
    for (const UsbEndpoint& endpoint : setting.endpoints) {
        if (!IsBulk(endpoint)) continue;
        if ((endpoint.address & kDirectionIn) != 0) {
            if (channel.inEndpoint != 0) continue;
            channel.inEndpoint = endpoint.address;
            channel.inPacketSize = endpoint.maxPacketSize;
        } else if (channel.outEndpoint == 0) {
            channel.outEndpoint = endpoint.address;
        }
    }
    return channel.inEndpoint != 0 && channel.outEndpoint != 0;
}

}  // namespace

std::vector<UsbConfiguration> ParseUsbDescriptors(const std::uint8_t* bytes, std::size_t size) {
    std::vector<UsbConfiguration> configurations;
    // The size is tested first, so empty input returns before bytes is read.
    if (size < kDeviceLength || bytes[0] < kDeviceLength || bytes[1] != kDeviceType) {
        return configurations;
    }
    std::size_t at = bytes[0];
    while (at + kConfigurationLength <= size) {
        const std::uint8_t* d = bytes + at;
        if (d[0] < kConfigurationLength || d[1] != kConfigurationType) break;
        const std::size_t total = Word(d + 2);
        // The total covers the configuration descriptor and all that follows it: 9 + 9 + 7 + 7 =
        // 32 for one interface with two endpoints, of which ParseConfiguration gets the last 23.
        if (total < d[0]) break;
        // A configuration cut short keeps what is there.
        const std::size_t length = std::min(total, size - at);
        // Without this, a header longer than the bytes left would make the unsigned length - d[0]
        // wrap to a huge size.
        if (length < d[0]) break;
        UsbConfiguration config;
        config.value = d[5];
        ParseConfiguration(d + d[0], length - d[0], config);
        configurations.push_back(std::move(config));
        at += length;
    }
    return configurations;
}

// The pointer leads into the caller's vector and holds only while that vector lives unchanged.
const UsbConfiguration* FindConfiguration(const std::vector<UsbConfiguration>& configurations,
                                          std::uint8_t value) {
    if (configurations.empty()) return nullptr;
    if (value == 0) return &configurations.front();
    for (const UsbConfiguration& config : configurations) {
        if (config.value == value) return &config;
    }
    return nullptr;
}

std::optional<PrinterChannel> FindPrinterChannel(const UsbConfiguration& configuration) {
    // The lowest interface number; within it the first setting in order.
    std::optional<PrinterChannel> found;
    for (const UsbAltSetting& setting : configuration.altSettings) {
        if (!IsBidirectionalPrinter(setting)) continue;
        // Equality keeps the earlier setting: with interface 1, then interface 0 settings 0 and 1,
        // all suitable, setting 0 of interface 0 wins.
        if (found && found->interfaceNumber <= setting.interfaceNumber) continue;
        PrinterChannel channel;
        if (!ReadEndpoints(setting, channel)) continue;
        channel.interfaceNumber = setting.interfaceNumber;
        channel.altSetting = setting.alternateSetting;
        found = channel;
    }
    if (!found) return found;
    // Counts every setting of the chosen interface, suitable or not: if setting 0 has protocol 1
    // and setting 1 has protocol 2, the channel has altSetting 1 and a count of 2.
    found->altSettingCount = static_cast<int>(
        std::count_if(configuration.altSettings.begin(), configuration.altSettings.end(),
                      [&](const UsbAltSetting& other) {
                          return other.interfaceNumber == found->interfaceNumber;
                      }));
    return found;
}

}  // namespace platform
