// SPDX-License-Identifier: MIT
#include "platform/usb/DeviceName.h"

#include <cstddef>
#include <string_view>

#include "platform/Text.h"

namespace platform {
namespace {

// Builds device names from their fields and takes them apart again. Parse reads the ids between
// the first two separators and leaves the serial number to SerialOf, which PrinterKey also asks
// whether the route may be dropped. Both directions rely on the separator never occurring inside a
// field.
constexpr char kFieldSeparator = '#';
// Skips the '#' at position 3 of "USB#", so the search finds the one that ends the ids field.
constexpr std::size_t kSerialSearchStart = 4;
constexpr std::string_view kVendorPrefix = "VID_";
constexpr std::string_view kProductPrefix = "&PID_";
constexpr std::size_t kIdDigits = 4;

// The id after prefix inside the ids field, "VID_vvvv&PID_pppp", upper-cased:
// Windows spells its interface paths in lower case, "usb#vid_1a2b&pid_3c4d#...".
std::string IdAfter(std::string_view idsField, std::string_view prefix) {
    const std::string upper = ToUpperAscii(idsField);
    const std::size_t at = upper.find(prefix);
    if (at == std::string::npos) return std::string();
    return upper.substr(at + prefix.size(), kIdDigits);
}

}  // namespace

DeviceName DeviceName::Parse(const std::string& name) {
    DeviceName parsed;
    const std::size_t idsStart = name.find(kFieldSeparator);
    if (idsStart != std::string::npos) {
        const std::size_t idsEnd = name.find(kFieldSeparator, idsStart + 1);
        // Without a second '#' the length is larger than what remains, and substr cuts it to the
        // end of the name.
        const std::string_view ids =
            std::string_view(name).substr(idsStart + 1, idsEnd - (idsStart + 1));
        parsed.vendor = IdAfter(ids, kVendorPrefix);
        parsed.product = IdAfter(ids, kProductPrefix);
        if (idsEnd != std::string::npos) parsed.route = name.substr(name.rfind(kFieldSeparator) + 1);
    }
    parsed.serial = SerialOf(name);
    return parsed;
}

std::string MakeDeviceName(const std::string& vendor, const std::string& product,
                           const std::string& serial, const std::string& route) {
    std::string field = serial;
    for (char& c : field) {
        // A serial number "A#1" is stored as "A_1"; left alone, SerialOf would return just "A".
        if (c == kFieldSeparator) c = '_';
    }
    return "USB#VID_" + vendor + "&PID_" + product + "#" + field + "#" + route;
}

// Texts are UTF-8, so a '#' byte is never part of a longer character.
std::string SerialOf(const std::string& name) {
    std::string rest = name;
    if (rest.size() >= kSerialSearchStart) {
        // In "USB#VID_1A2B&PID_3C4D#S1#lp0" this finds position 21, leaving "S1#lp0", from which
        // "S1" is cut.
        const std::size_t start = rest.find(kFieldSeparator, kSerialSearchStart);
        if (start != std::string::npos) rest.erase(0, start + 1);
    }
    // Starts at 1 so that an empty serial field, which leaves "#lp0", finds no further '#' and
    // gives an empty text.
    const std::size_t end = rest.find(kFieldSeparator, 1);
    if (end == std::string::npos) return std::string();
    return rest.substr(0, end);
}

std::string PrinterKey(const std::string& name) {
    const std::size_t lastField = name.rfind(kFieldSeparator);
    // Printers without a serial number differ only in their route, so the whole name is kept. With
    // serial S1, the names ending in "#S1#lp0" and "#S1#lp1" share one key.
    if (SerialOf(name).empty() || lastField == std::string::npos) return name;
    return name.substr(0, lastField);
}

}  // namespace platform
