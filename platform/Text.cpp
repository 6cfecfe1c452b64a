// SPDX-License-Identifier: MIT
#include "platform/Text.h"

#include <cstddef>
#include <cstdint>

#include "platform/CodeConversion.h"

namespace platform {

namespace {

// Trims, compares, folds, counts and cuts texts. Trim and ToUpperAscii work on single bytes; the
// others step through the text with NextCharacter, so they agree on where a character ends.
// EqualsIgnoreCase and CaseFoldedKey also share FoldCase, which keeps their answers the same.
bool IsBlank(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Marks a byte that does not start a valid UTF-8 character; it then compares
// as itself and never equals a decoded character.
constexpr std::uint32_t kRawByteMark = 0x80000000u;

// Decodes one character at pos and advances pos past it.
std::uint32_t NextCharacter(std::string_view text, std::size_t& pos) {
    // The caller must ensure pos < text.size(). Every path below advances pos by at least one
    // byte, so the callers' loops end.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // C3 A9 gives 0x03 from the lead, then (0x03 << 6) | 0x29 = 0xE9. The minimum is the
        // smallest value that needs this length.
        length = 2, value = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07u, minimum = 0x10000;
    }
    // Covers stray continuation bytes and a character cut off by the end of the text, and keeps
    // the loop below within bounds.
    if (length == 0 || pos + length > text.size()) {
        ++pos;
        return kRawByteMark | lead;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0u) != 0x80u) {
            ++pos;
            return kRawByteMark | lead;
        }
        value = (value << 6) | (next & 0x3Fu);
    }
    // Rejects overlong forms, surrogates and values above Unicode's range. E0 80 80 decodes to 0,
    // below 0x800, so only E0 is taken, as 0x800000E0, and the two 80 bytes follow as raw bytes of
    // their own.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return kRawByteMark | lead;
    }
    pos += length;
    return value;
}

std::uint32_t FoldCase(std::uint32_t character) {
    // A marked byte is no Unicode value, so it must not reach UpperCaseCharacter.
    if ((character & kRawByteMark) != 0) {
        return character;
    }
    if (character >= 'a' && character <= 'z') {
        return character - ('a' - 'A');
    }
    if (character < 0x80) {
        return character;
    }
    return UpperCaseCharacter(character);
}

}  // namespace

std::string Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string ToUpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& byte : upper) {
        if (byte >= 'a' && byte <= 'z') {
            byte = static_cast<char>(byte - ('a' - 'A'));
        }
    }
    return upper;
}

bool EqualsIgnoreCase(std::string_view left, std::string_view right) {
    std::size_t leftPos = 0;
    std::size_t rightPos = 0;
    while (leftPos < left.size() && rightPos < right.size()) {
        // Byte lengths are not compared beforehand, because a letter and its upper case may take
        // different numbers of bytes in UTF-8.
        if (FoldCase(NextCharacter(left, leftPos)) != FoldCase(NextCharacter(right, rightPos))) {
            return false;
        }
    }
    // Both texts must be used up: "ab" against "abc" leaves the loop with one character over and
    // is unequal.
    return leftPos == left.size() && rightPos == right.size();
}

std::u32string CaseFoldedKey(std::string_view text) {
    std::u32string key;
    // At most one character per byte: one allocation instead of one per
    // doubling, for the many keys a Refirm.ini parse and its lookups fold.
    key.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        // Invalid bytes keep their mark in the key (FF becomes 0x800000FF), so a key serves for
        // comparing, not for display.
        key += static_cast<char32_t>(FoldCase(NextCharacter(text, pos)));
    }
    return key;
}

std::size_t CountCharacters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        NextCharacter(text, pos);
    }
    return count;
}

std::string DropCharacters(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    // A count beyond the text's length yields an empty string, and the cut never falls inside a
    // valid character.
    for (std::size_t dropped = 0; dropped < count && pos < text.size(); ++dropped) {
        NextCharacter(text, pos);
    }
    return std::string(text.substr(pos));
}

}  // namespace platform
