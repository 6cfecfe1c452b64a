// Helpers shared by the device table's routes.

#include "platform/UdevSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

std::int32_t LastUdevError() { return errno != 0 ? errno : EIO; }

std::string AttributeOrEmpty(udev_device* device, const char* name) {
    const char* value = udev_device_get_sysattr_value(device, name);
    return value != nullptr ? std::string(value) : std::string();
}

bool FormatUsbId(const std::string& text, std::string& formatted) {
    if (text.empty()) return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (end == text.c_str() || *end != '\0' || value > 0xFFFF) return false;
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04lX", value);
    formatted = buffer;
    return true;
}

std::string MakeEntryName(const std::string& vendor, const std::string& product,
                          const std::string& serial, const std::string& route) {
    std::string field = serial;
    for (char& c : field) {
        if (c == '#') c = '_';
    }
    return "USB#VID_" + vendor + "&PID_" + product + "#" + field + "#" + route;
}

}  // namespace platform
