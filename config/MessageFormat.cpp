#include "config/MessageFormat.h"

std::string FormatMessageText(const std::string& format, const std::string& argument) {
    std::string text;
    text.reserve(format.size() + argument.size());
    bool argumentUsed = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (format[i] == '%' && next == 's') {
            if (!argumentUsed) text += argument;
            argumentUsed = true;
            ++i;
        } else if (format[i] == '%' && next == '%') {
            text += '%';
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}
