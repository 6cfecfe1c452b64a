// SPDX-License-Identifier: MIT
// The record of what one emulated printer received, as one line of JSON.

#include <cstdio>
#include <sstream>

#include "tools/PrinterSpec.h"

namespace emulator {
namespace {

// The loop variable is unsigned so that bytes from 0x80 up are not taken for negative values below
// 0x20 and escaped. They pass through unchanged, which keeps UTF-8 text intact.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// digits is a minimum width, not a limit: 7 with two digits gives "07", while a larger value is
// written in full. The buffer has room for the 16 digits of any 64-bit value.
std::string Hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

// A JSON array of the items, each written by format.
template <typename Item, typename Format>
std::string JsonList(const std::vector<Item>& items, Format format) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += ",";
        out += format(items[i]);
    }
    return out + "]";
}

std::string QuotedList(const std::vector<std::string>& items) { return JsonList(items, Quoted); }

// The times are written as bare numbers, so a command still waiting for its payload shows as 0 in
// commandDoneAt.
std::string NumberList(const std::vector<std::int64_t>& items) {
    return JsonList(items, [](std::int64_t item) { return std::to_string(item); });
}

}  // namespace

// The object is put together by hand in a fixed key order. Free text goes through Quoted, whereas
// the hex fields get plain quotes in the literals because hex digits need no escaping. A new field
// has to bring its own comma and quotes.
std::string PrinterRecord::ToJson() const {
    std::string headerHex;
    // Each byte takes two digits, so a 128-byte header becomes 256 characters and an empty one
    // leaves "".
    for (std::uint8_t byte : header) headerHex += Hex(byte, 2);
    std::ostringstream out;
    out << "{\"printer\":" << index << ",\"node\":" << Quoted(deviceNode) << ",\"vid\":\""
        << Hex(vendorId, 4) << "\",\"pid\":\"" << Hex(productId, 4)
        << "\",\"serial\":" << (serial ? Quoted(*serial) : std::string("null"))
        << ",\"version\":\"0x" << Hex(version, 4)
        << "\",\"present\":" << (present ? "true" : "false") << ",\"restarts\":" << restarts
        << ",\"firstContact\":" << firstContact << ",\"commands\":" << QuotedList(commands)
        << ",\"commandBytes\":" << QuotedList(commandBytes)
        << ",\"commandAt\":" << NumberList(commandAt)
        << ",\"commandDoneAt\":" << NumberList(commandDoneAt) << ",\"header\":\"" << headerHex
        << "\",\"dataDeclared\":" << dataDeclared << ",\"dataReceived\":" << dataReceived
        << ",\"dataSha256\":\"" << dataSha256 << "\",\"strayBytes\":" << strayBytes
        << ",\"faults\":" << QuotedList(faultsFired) << ",\"route\":" << Quoted(route)
        << ",\"interfaceClaims\":" << interfaceClaims
        << ",\"interfaceReleases\":" << interfaceReleases
        << ",\"driverDetaches\":" << driverDetaches << ",\"driverReattaches\":" << driverReattaches
        << ",\"interfaceClaimed\":" << (interfaceClaimed ? "true" : "false")
        << ",\"driverBound\":" << (driverBound ? "true" : "false")
        << ",\"usbLayout\":" << Quoted(usbLayout) << ",\"interfacesClaimed\":"
        << JsonList(interfacesClaimed, [](int number) { return std::to_string(number); })
        << ",\"altSettingsChosen\":" << QuotedList(altSettingsChosen)
        << ",\"claimsRefused\":" << claimsRefused << ",\"usbTraffic\":"
        << JsonList(usbTraffic,
                    [](const EndpointTraffic& entry) {
                        // The endpoint is a hex string while the other members are decimal
                        // numbers: 512 bytes on endpoint 0x82 of interface 1, setting 0 give
                        // {"interface":1,"alt":0,"endpoint":"82","bytes":512}.
                        return "{\"interface\":" + std::to_string(entry.interfaceNumber) +
                               ",\"alt\":" + std::to_string(entry.altSetting) + ",\"endpoint\":\"" +
                               Hex(entry.endpoint, 2) +
                               "\",\"bytes\":" + std::to_string(entry.bytes) + "}";
                    })
        << "}";
    return out.str();
}

}  // namespace emulator
