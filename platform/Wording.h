// SPDX-License-Identifier: MIT
#pragma once
// The programs' own texts (the lines on standard error, the windows'
// accessible names) in the user's language: Japanese where the locale is
// Japanese, English otherwise. Each caller keeps its texts as a table of
// wordings beside the code that uses them.

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// One line (or part of one) in both languages. %1 to %9 stand for values
// filled in by FillIn.
struct Wording {
    std::string_view english;
    std::string_view japanese;
};

// The wording in the user's language (IsJapaneseSystem), in the character
// set the locale names: Japanese text is converted where the locale asks for
// another set than UTF-8 (ja_JP.eucJP), and English stands in where it
// cannot be.
std::string InUserLanguage(const Wording& wording);

// The same for a chosen language (tests and tools that decide it themselves).
std::string InLanguage(const Wording& wording, bool japanese);

// The pattern with %1 to %9 replaced by the values in order; "%%" gives "%".
// A number without a value, or any other "%" sequence, stays as written.
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace platform
