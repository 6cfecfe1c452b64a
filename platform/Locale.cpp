// SPDX-License-Identifier: MIT
#include "platform/Locale.h"

#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace platform {

namespace {

// The locale name that decides the language of messages, by POSIX precedence.
std::string_view MessagesLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return {};
}

}  // namespace

bool IsJapaneseSystem() {
    // language[_territory][.codeset][@modifier]: only the language counts.
    const std::string_view name = MessagesLocaleName();
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    return language == "ja";
}

std::string MessagesCodeset() {
    const std::string_view name = MessagesLocaleName();
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view codeset = name.substr(dot + 1);
    return std::string(codeset.substr(0, codeset.find('@')));
}

}  // namespace platform
