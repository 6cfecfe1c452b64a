// SPDX-License-Identifier: MIT
#include "platform/Wording.h"

#include <vector>

#include "platform/CodeConversion.h"
#include "platform/Locale.h"

namespace platform {

namespace {

// Chooses between a wording's two texts and fills values into patterns. InUserLanguage takes the
// language from the system and leaves the rest to InLanguage, which converts Japanese text only
// when the codeset is not a spelling of UTF-8. FillIn is a separate step that works on bytes.
bool IsUtf8Name(std::string_view codeset) {
    std::string plain;
    for (const char c : codeset) {
        // "UTF-8", "utf8" and "UTF_8" all become "utf8" here.
        if (c != '-' && c != '_') plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return plain.empty() || plain == "utf8";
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
        // The '\0' stands for the end of the pattern, so a trailing '%' is copied as it is.
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && next == '%') {
            text += '%';
            ++i;
        } else if (pattern[i] == '%' && next >= '1' && next <= '9' &&
                   static_cast<std::size_t>(next - '1') < value.size()) {
            // An inserted value is not scanned again: a "%1" inside it stays as text.
            text += value[static_cast<std::size_t>(next - '1')];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace platform
