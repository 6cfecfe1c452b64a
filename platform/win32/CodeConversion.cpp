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

// The five bytes Windows-1252 leaves undefined; Windows passes them on as
// C1 controls, the decoder (as iconv does) counts them as undecodable.
bool IsUndefinedIn1252(BYTE byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

bool HasUndefinedByte(UINT codePage, std::string_view bytes) {
    if (codePage != 1252) return false;
    for (const char byte : bytes) {
        if (IsUndefinedIn1252(static_cast<BYTE>(byte))) return true;
    }
    return false;
}

// One character of a narrow code page, with its length in bytes; false when
// the bytes form none.
bool DecodeOne(UINT codePage, std::string_view bytes, std::size_t pos, std::wstring& out,
               std::size_t& length) {
    const auto lead = static_cast<BYTE>(bytes[pos]);
    if (codePage == 1252 && IsUndefinedIn1252(lead)) return false;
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
    const int count =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (count > 0 && !HasUndefinedByte(codePage, bytes)) {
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

namespace {

// The code page of a locale's codeset name; 0 for one not known here.
UINT CodePageOfName(const std::string& codeset) {
    std::string plain;
    for (const char c : codeset) {
        if (c != '-' && c != '_') plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    if (plain == "utf8") return CP_UTF8;
    if (plain == "eucjp") return 20932;
    if (plain == "sjis" || plain == "shiftjis" || plain == "cp932") return 932;
    return 0;
}

}  // namespace

// The program's own locale asks for UTF-8 (MessagesCodeset); the others are
// the Japanese sets a locale name may give.
std::optional<std::string> ConvertFromUtf8(std::string_view text, const std::string& codeset) {
    const UINT codePage = CodePageOfName(codeset);
    if (codePage == CP_UTF8) return std::string(text);
    if (codePage == 0) return std::nullopt;
    const std::wstring wide = win32::Widen(text);
    if (wide.empty()) return std::string();
    const int size = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    const int count = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                                          nullptr, 0, nullptr, &lossy);
    std::string converted(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
    if (count <= 0 || lossy ||
        WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, converted.data(),
                            count, nullptr, &lossy) != count ||
        lossy) {
        return std::nullopt;
    }
    return converted;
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
