// SPDX-License-Identifier: MIT
#include "platform/LockName.h"

#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

constexpr const char* kFilePrefix = "usbrefirm-printer-";
// Names stay well below NAME_MAX; a longer key keeps its start and gets a
// hash of the whole key.
constexpr std::size_t kMaxEscapedKey = 160;
constexpr std::size_t kKeptPrefix = 120;

bool IsPlainByte(char byte) {
    // Explicit ranges keep the answer independent of the locale. '%' is not plain, so a key's own
    // "%2F" becomes "%252F" and cannot match an escaped '/'.
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.';
}

std::string EscapeKey(const std::string& key) {
    std::string escaped;
    for (char byte : key) {
        if (IsPlainByte(byte)) {
            escaped += byte;
            continue;
        }
        char code[4];
        // Without the cast, a signed char such as 0xE3 would widen to FFFFFFE3 and be cut to
        // "%FF".
        std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(byte));
        escaped += code;
    }
    return escaped;
}

// FNV-1a, 64 bits.
std::string HashText(const std::string& key) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char byte : key) {
        // The unsigned product wraps modulo 2^64, as the hash needs.
        hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3ull;
    }
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

std::string LockFileName(const std::string& key) {
    std::string escaped = EscapeKey(key);
    // The limit counts escaped bytes: 54 slashes make 162, cut to 120 + 1 + 16 = 137. A cut inside
    // a %XX does no harm, since the hash covers the unescaped key.
    if (escaped.size() > kMaxEscapedKey)
        escaped = escaped.substr(0, kKeptPrefix) + "-" + HashText(key);
    return kFilePrefix + escaped + ".lock";
}

}  // namespace platform
