// SPDX-License-Identifier: MIT
#include "platform/Wording.h"

#include <iconv.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/Locale.h"

namespace platform {

namespace {

bool IsUtf8Name(std::string_view codeset) {
    std::string plain;
    for (const char c : codeset) {
        if (c != '-' && c != '_') plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return plain.empty() || plain == "utf8";
}

// The whole text in the codeset, or nullopt when a character has no place in
// it (or iconv does not know the codeset).
std::optional<std::string> ConvertFromUtf8(std::string_view text, const std::string& codeset) {
    const iconv_t converter = iconv_open(codeset.c_str(), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string converted;
    char buffer[1024];
    char* input = const_cast<char*>(text.data());
    std::size_t inputLeft = text.size();
    bool failed = false;
    while (inputLeft > 0 && !failed) {
        char* output = buffer;
        std::size_t outputLeft = sizeof buffer;
        const std::size_t result = iconv(converter, &input, &inputLeft, &output, &outputLeft);
        converted.append(buffer, static_cast<std::size_t>(output - buffer));
        failed = result == static_cast<std::size_t>(-1) && errno != E2BIG;
    }
    iconv_close(converter);
    if (failed) return std::nullopt;
    return converted;
}

}  // namespace

std::string InLanguage(const Wording& wording, bool japanese) {
    if (!japanese || wording.japanese.empty()) return std::string(wording.english);
    const std::string codeset = MessagesCodeset();
    if (IsUtf8Name(codeset)) return std::string(wording.japanese);
    return ConvertFromUtf8(wording.japanese, codeset).value_or(std::string(wording.english));
}

std::string InUserLanguage(const Wording& wording) {
    return InLanguage(wording, IsJapaneseSystem());
}

std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> values) {
    const std::vector<std::string_view> value(values);
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && next == '%') {
            text += '%';
            ++i;
        } else if (pattern[i] == '%' && next >= '1' && next <= '9' &&
                   static_cast<std::size_t>(next - '1') < value.size()) {
            text += value[static_cast<std::size_t>(next - '1')];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace platform
