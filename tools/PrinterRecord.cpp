// The record of what one emulated printer received, as one line of JSON.

#include <cstdio>
#include <sstream>

#include "tools/PrinterEmulator.h"

namespace emulator {
namespace {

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

std::string Hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string QuotedList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += ",";
        out += Quoted(items[i]);
    }
    return out + "]";
}

}  // namespace

std::string PrinterRecord::ToJson() const {
    std::string headerHex;
    for (std::uint8_t byte : header) headerHex += Hex(byte, 2);
    std::ostringstream out;
    out << "{\"printer\":" << index << ",\"node\":" << Quoted(deviceNode) << ",\"vid\":\""
        << Hex(vendorId, 4) << "\",\"pid\":\"" << Hex(productId, 4)
        << "\",\"serial\":" << (serial ? Quoted(*serial) : std::string("null"))
        << ",\"version\":\"0x" << Hex(version, 4)
        << "\",\"present\":" << (present ? "true" : "false") << ",\"restarts\":" << restarts
        << ",\"firstContact\":" << firstContact << ",\"commands\":" << QuotedList(commands)
        << ",\"commandBytes\":" << QuotedList(commandBytes) << ",\"header\":\"" << headerHex
        << "\",\"dataDeclared\":" << dataDeclared << ",\"dataReceived\":" << dataReceived
        << ",\"dataSha256\":\"" << dataSha256 << "\",\"strayBytes\":" << strayBytes
        << ",\"faults\":" << QuotedList(faultsFired) << "}";
    return out.str();
}

}  // namespace emulator
