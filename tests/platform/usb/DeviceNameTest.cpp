// SPDX-License-Identifier: MIT
#include "platform/usb/DeviceName.h"

#include <gtest/gtest.h>

namespace {

using platform::DeviceName;

TEST(DeviceName, WhatIsMadeParsesBack) {
    const struct {
        const char* serial;
        const char* route;
        const char* fieldSerial;  // what the name carries
    } cases[] = {
        {"A1B2C3", "lp0", "A1B2C3"},
        {"", "usbfs-1-2", ""},
        {"SN#7", "lp3", "SN_7"},  // a '#' would split the field
        {"\xE3\x83\x97\xE3\x83\xAA", "lp1", "\xE3\x83\x97\xE3\x83\xAA"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.serial);
        const std::string name = platform::MakeDeviceName("1A2B", "3C4D", row.serial, row.route);
        const DeviceName parsed = DeviceName::Parse(name);
        EXPECT_EQ(parsed.vendor, "1A2B");
        EXPECT_EQ(parsed.product, "3C4D");
        EXPECT_EQ(parsed.serial, row.fieldSerial);
        EXPECT_EQ(parsed.route, row.route);
    }
}

TEST(DeviceName, NamesThatLackFieldsLeaveThemEmpty) {
    const struct {
        const char* name;
        const char* vendor;
        const char* product;
        const char* serial;
        const char* route;
    } cases[] = {
        {"", "", "", "", ""},
        {"USB", "", "", "", ""},
        {"USB#VID_1A2B&PID_3C4D", "1A2B", "3C4D", "USB", ""},
        {"USB#VID_1A2B#S1#lp0", "1A2B", "", "S1", "lp0"},
        {"USB#VID_1A#S1#lp0", "1A", "", "S1", "lp0"},
        // A Windows USB printer interface's path, as the system spells it.
        {"usb#vid_1a2b&pid_3c4d#a1b2c3#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", "1A2B", "3C4D",
         "a1b2c3", "{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const DeviceName parsed = DeviceName::Parse(row.name);
        EXPECT_EQ(parsed.vendor, row.vendor);
        EXPECT_EQ(parsed.product, row.product);
        EXPECT_EQ(parsed.serial, row.serial);
        EXPECT_EQ(parsed.route, row.route);
    }
}

// With a serial number the printer is the same at any node; without one the
// node is all that tells two printers apart.
TEST(DeviceName, PrinterKeyDropsTheRouteOnlyWithASerial) {
    EXPECT_EQ(platform::PrinterKey("USB#VID_1A2B&PID_3C4D#S1#lp0"), "USB#VID_1A2B&PID_3C4D#S1");
    EXPECT_EQ(platform::PrinterKey("USB#VID_1A2B&PID_3C4D#S1#usbfs-1-2"),
              "USB#VID_1A2B&PID_3C4D#S1");
    EXPECT_EQ(platform::PrinterKey("USB#VID_1A2B&PID_3C4D##lp0"), "USB#VID_1A2B&PID_3C4D##lp0");
}

}  // namespace
