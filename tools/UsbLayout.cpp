// SPDX-License-Identifier: MIT
// Emulated printers' descriptor layouts: the named ones, the compact form and
// the descriptor bytes.

#include "tools/UsbLayout.h"

#include <cstdio>
#include <cstdlib>

namespace emulator {
namespace {

constexpr std::uint8_t kPrinterClass = 0x07;
constexpr std::uint8_t kPrinterSubClass = 0x01;
constexpr std::uint8_t kUnidirectional = 0x01;
constexpr std::uint8_t kBidirectional = 0x02;
constexpr std::uint8_t k1284Packet = 0x03;
// Bit 7 of an endpoint address: set for IN, clear for OUT.
constexpr std::uint8_t kDirectionIn = 0x80;
constexpr std::uint16_t kBulkPacket = 512;
constexpr std::uint16_t kInterruptPacket = 8;
constexpr std::uint8_t kInterruptInterval = 10;
constexpr std::uint8_t kConfigurationValue = 1;
// The error texts in this file spell out these three limits in words or digits and have to change
// with them. The interface limit also keeps the default endpoint number, interface index plus one,
// within the four bits an address has for it.
constexpr std::size_t kMaxInterfaces = 8;
constexpr std::size_t kMaxAltSettings = 8;
constexpr std::size_t kMaxEndpoints = 4;

// Gives at least one part, and empty parts are kept: "" yields one empty string and "7/1/" yields
// "7", "1" and "". The callers rely on this to reject missing fields.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        // For the last part end is npos, so the length is far too large and substr cuts it at the
        // end of the text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool ParseHexByte(const std::string& text, std::uint8_t& value) {
    if (text.empty() || text.size() > 2) return false;
    char* end = nullptr;
    unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
    // strtoul stops at the first character it can't use, so anything left over means the text was
    // no hex number. This also turns down "0x", where only the 0 is read. value is left untouched
    // on failure.
    if (*end != '\0') return false;
    value = static_cast<std::uint8_t>(parsed);
    return true;
}

// text is taken by value so that the suffix can be removed. The letter i is no hex digit, so "83i"
// can only mean address 0x83 as an interrupt endpoint.
bool ParseEndpoint(std::string text, UsbEndpointSpec& endpoint) {
    endpoint.interrupt = !text.empty() && text.back() == 'i';
    if (endpoint.interrupt) text.pop_back();
    // The low four bits are the endpoint number, and 0 is the control endpoint, which a layout
    // can't list. Bits 4 to 6 are reserved and must be clear, so 80 and 91 are both refused.
    return ParseHexByte(text, endpoint.address) && (endpoint.address & 0x0F) != 0 &&
           (endpoint.address & 0x70) == 0;
}

bool IsPrinterProtocol(const UsbAltSettingSpec& setting, std::uint8_t protocol) {
    return setting.interfaceClass == kPrinterClass && setting.subClass == kPrinterSubClass &&
           setting.protocol == protocol;
}

// interface is the index of the interface being parsed and serves only to number default
// endpoints. On failure setting may be partly filled, so the caller must drop it.
bool ParseAltSetting(const std::string& text, std::size_t interface, UsbAltSettingSpec& setting,
                     std::string& error) {
    const std::size_t at = text.find('@');
    const std::vector<std::string> codes = Split(text.substr(0, at), '/');
    if (codes.size() != 3 || !ParseHexByte(codes[0], setting.interfaceClass) ||
        !ParseHexByte(codes[1], setting.subClass) || !ParseHexByte(codes[2], setting.protocol)) {
        error = "\"" + text + "\": expected CLASS/SUBCLASS/PROTOCOL in hexadecimal, e.g. 7/1/2";
        return false;
    }
    if (at == std::string::npos) {
        // Without an @ the endpoints follow from the interface index, so that interfaces don't
        // share addresses: "7/1/2" on interface 1 gets 02 and 82. A unidirectional printer setting
        // gets the OUT endpoint alone.
        const auto number = static_cast<std::uint8_t>(interface + 1);
        setting.endpoints.push_back({number, false});
        if (!IsPrinterProtocol(setting, kUnidirectional)) {
            setting.endpoints.push_back({static_cast<std::uint8_t>(kDirectionIn | number), false});
        }
        return true;
    }
    const std::vector<std::string> addresses = Split(text.substr(at + 1), '.');
    for (const std::string& address : addresses) {
        UsbEndpointSpec endpoint;
        // Split returns one empty part for empty text, which is how "7/1/4@" arrives here. An
        // empty part among several, as in "@01.", falls through and is refused as a bad address.
        if (address.empty() && addresses.size() == 1) break;  // "@": no endpoints
        if (!ParseEndpoint(address, endpoint) || setting.endpoints.size() == kMaxEndpoints) {
            error = "\"" + text + "\": expected up to four endpoint addresses after @, e.g. " +
                    "7/1/2@01.82 (hexadecimal 01-0f OUT, 81-8f IN; 83i an interrupt endpoint)";
            return false;
        }
        setting.endpoints.push_back(endpoint);
    }
    return true;
}

// Low byte first, as USB descriptors store words: 0x0200 becomes 00 02.
void AppendWord(std::vector<std::uint8_t>& bytes, std::uint16_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
}

// The mask keeps the result at two digits, which the buffer and the compact form both count on.
std::string Hex2(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return text;
}

}  // namespace

UsbLayout DefaultLayout(std::uint8_t interfaceClass) {
    UsbAltSettingSpec setting{interfaceClass, kPrinterSubClass, kBidirectional, {}};
    // The IN endpoint is 82 here, whereas ParseAltSetting would give interface 0 the pair 01 and
    // 81. The two defaults are not interchangeable.
    setting.endpoints = {{0x01, false}, {0x82, false}};
    return {UsbInterfaceSpec{{setting}}};
}

// Built on the first call and then shared, so the reference stays valid for the rest of the
// program. Each compact text must be one that ParseUsbLayout accepts, and must not itself be a
// layout's name.
const std::vector<NamedLayout>& NamedLayouts() {
    static const std::vector<NamedLayout> layouts = {
        {"bidirectional", "7/1/2@01.82", "one interface with a bidirectional printer setting"},
        {"alternates", "7/1/1@01+7/1/2@01.82+ff/ff/ff@01.82",
         "one interface: unidirectional, bidirectional and vendor-specific settings"},
        {"ipp-alternate", "7/1/2@01.81+7/1/4@01.81",
         "one interface: bidirectional, then IPP over USB as setting 1"},
        {"multifunction", "ff/ff/ff@01.81.83i+7/1/4@01.81:7/1/2@02.82",
         "interface 0 vendor-specific with IPP over USB as setting 1, interface 1 "
         "bidirectional"},
        {"ipp-only", "7/1/4@01.81:7/1/4@02.82", "two IPP-over-USB interfaces and nothing else"},
    };
    return layouts;
}

// A name is replaced by its compact text and parsed by a second call, which ends there because no
// compact text equals a name. layout is assigned only after everything has parsed, so a failure
// leaves the caller's value as it was.
bool ParseUsbLayout(const std::string& text, UsbLayout& layout, std::string& error) {
    for (const NamedLayout& named : NamedLayouts()) {
        if (text == named.name) return ParseUsbLayout(named.compact, layout, error);
    }
    UsbLayout parsed;
    const std::vector<std::string> interfaces = Split(text, ':');
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        const std::vector<std::string> settings = Split(interfaces[i], '+');
        // Both limits are tested before any setting of this interface is parsed; too many
        // interfaces are thus caught on the first pass.
        if (interfaces.size() > kMaxInterfaces || settings.size() > kMaxAltSettings) {
            error = "at most 8 interfaces of at most 8 settings each";
            return false;
        }
        UsbInterfaceSpec interface;
        for (const std::string& setting : settings) {
            UsbAltSettingSpec alt;
            // Empty text or a doubled separator reaches this call as an empty setting and fails
            // there, so a parsed layout has at least one interface and each interface at least one
            // setting.
            if (!ParseAltSetting(setting, i, alt, error)) return false;
            interface.altSettings.push_back(alt);
        }
        parsed.push_back(interface);
    }
    layout = parsed;
    return true;
}

std::string LayoutText(const UsbLayout& layout) {
    std::string text;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (i != 0) text += ':';
        for (std::size_t a = 0; a < layout[i].altSettings.size(); ++a) {
            const UsbAltSettingSpec& setting = layout[i].altSettings[a];
            if (a != 0) text += '+';
            text += Hex2(setting.interfaceClass) + "/" + Hex2(setting.subClass) + "/" +
                    Hex2(setting.protocol) + "@";
            for (std::size_t e = 0; e < setting.endpoints.size(); ++e) {
                if (e != 0) text += '.';
                text += Hex2(setting.endpoints[e].address);
                if (setting.endpoints[e].interrupt) text += 'i';
            }
        }
    }
    return text;
}

// The device descriptor comes first, followed by one configuration holding each setting with its
// endpoints directly behind it. The leading number of each descriptor is its own length, so adding
// or dropping a byte means changing that number as well.
std::vector<std::uint8_t> LayoutDescriptors(std::uint16_t vendorId, std::uint16_t productId,
                                            const UsbLayout& layout) {
    std::vector<std::uint8_t> bytes = {18, 1};  // device
    AppendWord(bytes, 0x0200);                  // USB 2.0
    bytes.insert(bytes.end(), {0, 0, 0, 64});
    AppendWord(bytes, vendorId);
    AppendWord(bytes, productId);
    AppendWord(bytes, 0x0100);
    bytes.insert(bytes.end(), {1, 2, 3, 1});
    const std::size_t configStart = bytes.size();
    // The two zeros after 9, 2 hold the place of the total length, which is known only when all
    // settings have been written.
    bytes.insert(bytes.end(), {9, 2, 0, 0, static_cast<std::uint8_t>(layout.size()),
                               kConfigurationValue, 0, 0xC0, 1});
    for (std::size_t i = 0; i < layout.size(); ++i) {
        for (std::size_t a = 0; a < layout[i].altSettings.size(); ++a) {
            const UsbAltSettingSpec& setting = layout[i].altSettings[a];
            bytes.insert(bytes.end(),
                         {9, 4, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(a),
                          static_cast<std::uint8_t>(setting.endpoints.size()),
                          setting.interfaceClass, setting.subClass, setting.protocol, 0});
            for (const UsbEndpointSpec& endpoint : setting.endpoints) {
                bytes.insert(bytes.end(), {7, 5, endpoint.address,
                                           static_cast<std::uint8_t>(endpoint.interrupt ? 3 : 2)});
                AppendWord(bytes, endpoint.interrupt ? kInterruptPacket : kBulkPacket);
                bytes.push_back(endpoint.interrupt ? kInterruptInterval : 0);
            }
        }
    }
    // The total covers the configuration and what follows it, not the 18 device bytes before it.
    // One setting with two endpoints gives 9 + 9 + 7 + 7 = 32, stored as 20 00. At the parser's
    // limits it is 9 + 64 * 37 = 2377, well within 16 bits.
    const auto total = static_cast<std::uint16_t>(bytes.size() - configStart);
    bytes[configStart + 2] = static_cast<std::uint8_t>(total & 0xFF);
    bytes[configStart + 3] = static_cast<std::uint8_t>(total >> 8);
    return bytes;
}

// Returns the first setting, by interface and then by setting, that is a bidirectional printer
// with a bulk endpoint each way. "multifunction" gives interface 1, setting 0 with 02 and 82,
// because the vendor-specific and 7/1/4 settings of interface 0 don't match.
std::optional<CommandChannel> FindCommandChannel(const UsbLayout& layout) {
    for (std::size_t i = 0; i < layout.size(); ++i) {
        for (std::size_t a = 0; a < layout[i].altSettings.size(); ++a) {
            const UsbAltSettingSpec& setting = layout[i].altSettings[a];
            if (!IsPrinterProtocol(setting, kBidirectional)) continue;
            CommandChannel channel{static_cast<int>(i), static_cast<int>(a), 0, 0};
            for (const UsbEndpointSpec& endpoint : setting.endpoints) {
                if (endpoint.interrupt) continue;
                std::uint8_t& slot = (endpoint.address & kDirectionIn) != 0 ? channel.inEndpoint
                                                                            : channel.outEndpoint;
                // 0 stands for not found yet, which works because the parser refuses endpoint
                // number 0. The first bulk endpoint in each direction wins and later ones are
                // ignored.
                if (slot == 0) slot = endpoint.address;
            }
            if (channel.inEndpoint != 0 && channel.outEndpoint != 0) return channel;
        }
    }
    return std::nullopt;
}

// Only the class codes count here, not the endpoints, so this can name an interface where
// FindCommandChannel finds nothing: "7/1/1@01" gives 0 but has no command channel. "ipp-only"
// gives -1, as protocol 4 is not among the three accepted.
int UsblpInterface(const UsbLayout& layout) {
    for (std::size_t i = 0; i < layout.size(); ++i) {
        for (const UsbAltSettingSpec& setting : layout[i].altSettings) {
            if (IsPrinterProtocol(setting, kUnidirectional) ||
                IsPrinterProtocol(setting, kBidirectional) ||
                IsPrinterProtocol(setting, k1284Packet)) {
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

}  // namespace emulator
