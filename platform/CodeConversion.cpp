// SPDX-License-Identifier: MIT
#include "platform/CodeConversion.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cstddef>

namespace platform {

namespace {

// Converts text between UTF-8 and other character sets through iconv, and maps single characters
// to upper case through the C library. Both conversions empty iconv's output through a fixed
// buffer in a loop but treat bad input differently: ConvertToUtf8 marks what it cannot read and
// goes on, while ConvertFromUtf8 gives up the whole text. Each call opens and closes its own
// converter, so the case-mapping locale is the only state kept between calls.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Without the codeset (a system without glibc's gconv modules) every byte
// outside ASCII is unreadable.
std::string AsciiOnly(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) < 0x80) {
            text += byte;
        } else {
            text += kReplacement;
        }
    }
    return text;
}

const char* IconvName(Codeset codeset) {
    switch (codeset) {
        case Codeset::Utf16Le:
            return "UTF-16LE";
        case Codeset::Utf16Be:
            return "UTF-16BE";
        case Codeset::Cp932:
            return "CP932";
        case Codeset::Windows1252:
            return "WINDOWS-1252";
    }
    return "";
}

// How far ConvertToUtf8 moves past unreadable input. UTF-16 must advance by two bytes to stay
// aligned; in CP932 only one byte is dropped, so the byte after it is tried again as the start of
// a character.
std::size_t UnitSize(Codeset codeset) {
    return codeset == Codeset::Utf16Le || codeset == Codeset::Utf16Be ? 2 : 1;
}

// The C.UTF-8 locale knows the case mapping of every Unicode letter; it is
// made once and kept for the life of the process.
locale_t CaseLocale() {
    // A failed newlocale is kept too: the null locale stays for later calls, and
    // UpperCaseCharacter tests for it.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

}  // namespace

std::string ConvertToUtf8(std::string_view bytes, Codeset codeset) {
    const std::size_t unitSize = UnitSize(codeset);
    const iconv_t converter = iconv_open("UTF-8", IconvName(codeset));
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return AsciiOnly(bytes);
    }
    std::string text;
    char buffer[4096];
    char* input = const_cast<char*>(bytes.data());
    std::size_t inputLeft = bytes.size();
    // iconv moves input and inputLeft itself, so a full buffer (E2BIG) just means another round:
    // 5000 ASCII bytes take one of 4096 and one of 904.
    while (inputLeft > 0) {
        char* output = buffer;
        std::size_t outputLeft = sizeof(buffer);
        const std::size_t result = iconv(converter, &input, &inputLeft, &output, &outputLeft);
        text.append(buffer, static_cast<std::size_t>(output - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL (a character cut off at the end): skip one unit.
            const std::size_t skip = inputLeft < unitSize ? inputLeft : unitSize;
            text += kReplacement;
            // The skip is capped by what is left, or inputLeft would wrap around: the UTF-16LE
            // bytes 41 00 42 give "A", then one U+FFFD for the single last byte.
            input += skip;
            inputLeft -= skip;
            // Puts the converter back in its initial state before it goes on after the gap.
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(converter);
    return text;
}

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
        // Text converted before the bad character is dropped with the rest, so a caller gets the
        // whole text or nullopt.
        failed = result == static_cast<std::size_t>(-1) && errno != E2BIG;
    }
    iconv_close(converter);
    if (failed) return std::nullopt;
    return converted;
}

std::uint32_t UpperCaseCharacter(std::uint32_t character) {
    const locale_t locale = CaseLocale();
    if (locale == locale_t{}) return character;
    return static_cast<std::uint32_t>(towupper_l(static_cast<wint_t>(character), locale));
}

}  // namespace platform
