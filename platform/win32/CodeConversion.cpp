// SPDX-License-Identifier: MIT
// Conversions with the system's code pages.
#include "platform/CodeConversion.h"

#include <windows.h>

#include <cstddef>

#include "platform/win32/WideText.h"

namespace platform {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

UINT CodePageOf(Codeset codeset) { return codeset == Codeset::Cp932 ? 932 : 1252; }

// One character of a narrow code page, with its length in bytes; false when
// the bytes form none.
bool DecodeOne(UINT codePage, std::string_view bytes, std::size_t pos, std::wstring& out,
               std::size_t& length) {
    const auto lead = static_cast<BYTE>(bytes[pos]);
    length = IsDBCSLeadByteEx(codePage, lead) ? 2 : 1;
    if (pos + length > bytes.size()) return false;
    wchar_t units[2];
    const int count = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data() + pos,
                                          static_cast<int>(length), units, 2);
    if (count <= 0) return false;
    out.append(units, static_cast<std::size_t>(count));
    return true;
}

// A narrow code page, character by character where the whole text does not
// convert at once: a byte that starts no character becomes U+FFFD.
std::wstring DecodeCodePage(UINT codePage, std::string_view bytes) {
    const int size = static_cast<int>(bytes.size());
    const int count = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                                          nullptr, 0);
    if (count > 0) {
        std::wstring wide(static_cast<std::size_t>(count), L'\0');
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), count);
        return wide;
    }
    std::wstring wide;
    for (std::size_t pos = 0; pos < bytes.size();) {
        std::size_t length = 1;
        if (DecodeOne(codePage, bytes, pos, wide, length)) {
            pos += length;
        } else {
            wide += kReplacement;
            ++pos;
        }
    }
    return wide;
}

// UTF-16 units as they are; a byte left over at the end becomes U+FFFD, as
// does (in Narrow) a surrogate without its partner.
std::wstring Utf16Units(std::string_view bytes, bool bigEndian) {
    std::wstring wide;
    wide.reserve(bytes.size() / 2 + 1);
    std::size_t pos = 0;
    for (; pos + 1 < bytes.size(); pos += 2) {
        const auto first = static_cast<unsigned char>(bytes[pos]);
        const auto second = static_cast<unsigned char>(bytes[pos + 1]);
        wide += static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    if (pos < bytes.size()) wide += kReplacement;
    return wide;
}

}  // namespace

std::string ConvertToUtf8(std::string_view bytes, Codeset codeset) {
    switch (codeset) {
        case Codeset::Utf16Le:
            return win32::Narrow(Utf16Units(bytes, false));
        case Codeset::Utf16Be:
            return win32::Narrow(Utf16Units(bytes, true));
        case Codeset::Cp932:
        case Codeset::Windows1252:
            break;
    }
    return win32::Narrow(DecodeCodePage(CodePageOf(codeset), bytes));
}

// Windows keeps the program's texts in UTF-8 (MessagesCodeset): no other set
// is asked for.
std::optional<std::string> ConvertFromUtf8(std::string_view text, const std::string& codeset) {
    if (codeset == "UTF-8") return std::string(text);
    return std::nullopt;
}

std::uint32_t UpperCaseCharacter(std::uint32_t character) {
    // The system's own mapping, as it compares file, section and key names;
    // characters outside the basic plane have none there.
    if (character > 0xFFFF || (character >= 0xD800 && character <= 0xDFFF)) return character;
    wchar_t unit = static_cast<wchar_t>(character);
    CharUpperBuffW(&unit, 1);
    return unit;
}

}  // namespace platform
