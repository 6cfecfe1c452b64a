// SPDX-License-Identifier: MIT
#pragma once
// The names the device table gives its printers, made and read in this one
// place: "USB#VID_vvvv&PID_pppp#serial#route", fields separated by '#'. The
// serial field lets a printer be known across plug-ins; the route field (the
// usblp node's name, or "usbfs-" and the USB device's name) tells two
// printers without a serial number apart.

#include <string>

namespace platform {

struct DeviceName {
    std::string vendor;   // four hexadecimal digits after "VID_", or empty
    std::string product;  // four hexadecimal digits after "&PID_", or empty
    std::string serial;   // as SerialOf cuts it
    std::string route;    // the last field after the serial's, or empty

    // Never fails: fields a name lacks stay empty.
    static DeviceName Parse(const std::string& name);
};

// The name of one printer interface. vendor and product are four upper-case
// hexadecimal digits; a '#' inside the serial number becomes '_' so the
// fields stay apart.
std::string MakeDeviceName(const std::string& vendor, const std::string& product,
                           const std::string& serial, const std::string& route);

// The serial number inside a name: the text between the first '#' at
// position 4 or later and the next '#'. A name with no such '#' is kept
// whole up to its next '#' after position 0 ("USB#VID_1A2B&PID_3C4D" gives
// "USB"), and a name with no later '#' at all gives an empty text.
std::string SerialOf(const std::string& name);

// What one updater holds while it updates a printer: with a serial number,
// the name without its route, so the printer is the same one at any node;
// without one, the whole name.
std::string PrinterKey(const std::string& name);

}  // namespace platform
