// SPDX-License-Identifier: MIT
// The descriptor walk the device table and the libusb device file share:
// raw bytes as sysfs and usbfs give them, the printer channel in them, and
// bytes that are cut short or malformed.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/UsbDescriptors.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Assembles USB descriptor sets byte by byte and checks which printer channel is found in them.
// The builders nest: Device puts configurations after these 18 bytes, Configuration puts
// interfaces after its header, and Interface puts endpoints after its own. The result goes through
// ParseUsbDescriptors, then FindConfiguration or simply the first configuration, then
// FindPrinterChannel. The last byte here, the number of configurations, stays 1 even where a test
// appends two, and the second is still expected to be found.
const Bytes kDevice = {18, 1, 0, 2, 0, 0, 0, 64, 0x2b, 0x1a, 0x4d, 0x3c, 0, 1, 1, 2, 3, 1};

Bytes Interface(std::uint8_t number, std::uint8_t alt, std::uint8_t cls, std::uint8_t sub,
                std::uint8_t protocol, std::initializer_list<Bytes> endpoints) {
    // The fifth byte is the number of endpoints, taken from the list so that it agrees with what
    // is appended below.
    Bytes bytes = {9,   4,   number,   alt, static_cast<std::uint8_t>(endpoints.size()),
                   cls, sub, protocol, 0};
    for (const Bytes& endpoint : endpoints)
        bytes.insert(bytes.end(), endpoint.begin(), endpoint.end());
    return bytes;
}

// Attribute 2 means bulk, and the packet size 0, 2 is little endian for 512, the inPacketSize
// expected later. The top bit of the address gives the direction: 0x82 is IN, 0x01 is OUT.
Bytes Bulk(std::uint8_t address) { return {7, 5, address, 2, 0, 2, 0}; }
// Differs from Bulk in attribute 3, interrupt, with packets of 8 bytes and an interval of 10.
Bytes Interrupt(std::uint8_t address) { return {7, 5, address, 3, 8, 0, 10}; }

Bytes Configuration(std::uint8_t value, std::initializer_list<Bytes> interfaces) {
    // Bytes 2 and 3 are filled in below. The interface count stays 1 even for two interfaces, and
    // the tests still expect both to be seen.
    Bytes bytes = {9, 2, 0, 0, 1, value, 0, 0xC0, 1};
    for (const Bytes& interface : interfaces)
        bytes.insert(bytes.end(), interface.begin(), interface.end());
    // The total length covers the header and what follows it, low byte first, so it can only be
    // set once everything is appended. One interface with two endpoints gives 9 + 9 + 7 + 7 = 32.
    bytes[2] = static_cast<std::uint8_t>(bytes.size() & 0xFF);
    bytes[3] = static_cast<std::uint8_t>(bytes.size() >> 8);
    return bytes;
}

Bytes Device(std::initializer_list<Bytes> configurations) {
    Bytes bytes = kDevice;
    for (const Bytes& c : configurations) bytes.insert(bytes.end(), c.begin(), c.end());
    return bytes;
}

struct Case {
    const char* name;
    Bytes bytes;
    // The configuration value to look for; 0 means it is not known, and the first configuration is
    // then expected.
    std::uint8_t active;
    int interfaceNumber;  // -1: no channel
    int altSetting;
    // Counts the interface's settings whether or not they fit: the row with settings 0, 1 and 2
    // expects 3, though setting 0 has no IN endpoint.
    int altSettingCount;
    std::uint8_t out;
    std::uint8_t in;
};

TEST(UsbDescriptorsTest, FindsTheBidirectionalChannel) {
    // Class 7, subclass 1, protocol 2 is the bidirectional printer interface; the rows below vary
    // the protocol or the endpoints to show what does not qualify.
    const Bytes printer = Interface(0, 0, 7, 1, 2, {Bulk(0x01), Bulk(0x82)});
    const Case cases[] = {
        {"plain", Device({Configuration(1, {printer})}), 1, 0, 0, 1, 0x01, 0x82},
        {"lowest interface number, whatever the order",
         Device({Configuration(1, {Interface(1, 0, 7, 1, 2, {Bulk(0x02), Bulk(0x83)}), printer})}),
         1, 0, 0, 1, 0x01, 0x82},
        {"first such setting of the interface",
         Device({Configuration(1, {Interface(0, 0, 7, 1, 1, {Bulk(0x01)}),
                                   Interface(0, 1, 7, 1, 2, {Bulk(0x01), Bulk(0x81)}),
                                   Interface(0, 2, 7, 1, 2, {Bulk(0x03), Bulk(0x84)})})}),
         1, 0, 1, 3, 0x01, 0x81},
        {"interrupt IN is no way back",
         Device({Configuration(1, {Interface(0, 0, 7, 1, 2, {Bulk(0x01), Interrupt(0x81)})})}), 1,
         -1, 0, 0, 0, 0},
        {"IPP over USB and 1284.4 are not the channel",
         Device({Configuration(1, {Interface(0, 0, 7, 1, 4, {Bulk(0x01), Bulk(0x81)}),
                                   Interface(1, 0, 7, 1, 3, {Bulk(0x02), Bulk(0x82)})})}),
         1, -1, 0, 0, 0, 0},
        {"the active configuration",
         Device({Configuration(1, {Interface(0, 0, 8, 6, 0x50, {Bulk(0x01), Bulk(0x81)})}),
                 Configuration(2, {printer})}),
         2, 0, 0, 1, 0x01, 0x82},
        {"the first configuration when the active one is not known",
         Device({Configuration(1, {printer}), Configuration(2, {})}), 0, 0, 0, 1, 0x01, 0x82},
        {"no such configuration", Device({Configuration(1, {printer})}), 3, -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto configurations = platform::ParseUsbDescriptors(c.bytes.data(), c.bytes.size());
        const platform::UsbConfiguration* active =
            platform::FindConfiguration(configurations, c.active);
        // No configuration, as for value 3 in the last row, counts as no channel.
        const auto channel = active != nullptr ? platform::FindPrinterChannel(*active)
                                               : std::optional<platform::PrinterChannel>();
        // A mismatch ends the test here, so the checks below do not read a channel that is not
        // there.
        ASSERT_EQ(channel.has_value(), c.interfaceNumber >= 0);
        if (!channel) continue;
        EXPECT_EQ(channel->interfaceNumber, c.interfaceNumber);
        EXPECT_EQ(channel->altSetting, c.altSetting);
        EXPECT_EQ(channel->altSettingCount, c.altSettingCount);
        EXPECT_EQ(channel->outEndpoint, c.out);
        EXPECT_EQ(channel->inEndpoint, c.in);
        EXPECT_EQ(channel->inPacketSize, 512);
    }
}

// Every cut of a good descriptor set, and a few broken lengths: nothing is
// read beyond the bytes, and a configuration cut short keeps what is whole.
TEST(UsbDescriptorsTest, CutAndBrokenBytesAreReadSafely) {
    // The set has 18 + 9 + 16 + 23 = 66 bytes and ends with the printer's IN endpoint. A cut by a
    // single byte therefore already loses the channel, which is why only the full size may find
    // one.
    const Bytes whole =
        Device({Configuration(1, {Interface(0, 0, 0xff, 0xff, 0xff, {Bulk(0x01)}),
                                  Interface(1, 0, 7, 1, 2, {Bulk(0x02), Bulk(0x82)})})});
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        SCOPED_TRACE(size);
        // A copy of exactly the cut size, so that reading past it leaves the vector's bounds,
        // where a memory checker can notice, instead of reaching the rest of the set.
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const auto configurations = platform::ParseUsbDescriptors(cut.data(), cut.size());
        // Short cuts may give no configuration at all, so this must be tested before the first one
        // is used.
        const bool channel =
            !configurations.empty() && platform::FindPrinterChannel(configurations[0]).has_value();
        EXPECT_EQ(channel, size == whole.size());
    }
    Bytes zeroLength = whole;
    // Index 18 + 9 = 27 is that descriptor's length byte. A walk that advanced by a length of 0
    // would never end; the configuration is expected to remain, without settings.
    zeroLength[kDevice.size() + 9] = 0;  // the first interface descriptor
    EXPECT_TRUE(
        platform::ParseUsbDescriptors(zeroLength.data(), zeroLength.size())[0].altSettings.empty());
    Bytes notADevice = whole;
    // Byte 1 is the descriptor type, and 2 marks a configuration: a set that does not start with a
    // device descriptor gives nothing.
    notADevice[1] = 2;
    EXPECT_TRUE(platform::ParseUsbDescriptors(notADevice.data(), notADevice.size()).empty());
}

}  // namespace
