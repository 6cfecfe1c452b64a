// SPDX-License-Identifier: MIT
#include "tools/packagetool/JsonText.h"

#include <nlohmann/json.hpp>

#include "platform/TextDecoding.h"

namespace packagetool {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// text as UTF-8, every byte that starts no valid character taken as the code
// point of its value; false in valid when there was such a byte.
std::string Decodable(std::string_view text, bool& valid) {
    valid = true;
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = platform::Utf8CharacterLength(text, pos);
        if (length > 0) {
            decoded += text.substr(pos, length);
            pos += length;
            continue;
        }
        // A byte 0x80-0xFF as the two-byte UTF-8 form of U+0080-U+00FF.
        const auto byte = static_cast<unsigned char>(text[pos++]);
        decoded += static_cast<char>(0xC0 | (byte >> 6));
        decoded += static_cast<char>(0x80 | (byte & 0x3F));
        valid = false;
    }
    return decoded;
}

std::string Hex(std::string_view bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace

void PutText(Json& object, const std::string& key, std::string_view text) {
    bool valid = true;
    object[key] = Decodable(text, valid);
    if (!valid) object[key + "Bytes"] = Hex(text);
}

void PutTextOrNull(Json& object, const std::string& key, std::string_view text) {
    if (text.empty()) {
        object[key] = nullptr;
    } else {
        PutText(object, key, text);
    }
}

void PrintJson(const Json& document, std::ostream& out) {
    constexpr int kOneLine = -1;
    constexpr bool kAsciiOnly = true;
    out << document.dump(kOneLine, ' ', kAsciiOnly) << '\n';
}

}  // namespace packagetool
