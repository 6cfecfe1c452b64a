// SPDX-License-Identifier: MIT
#include "platform/TextDecoding.h"

#include <cstddef>
#include <cstdint>

#include "platform/CodeConversion.h"
#include "platform/FileAccess.h"
#include "platform/Locale.h"

namespace platform {

namespace {

// Turns the bytes of a package text into UTF-8. DetectPackageEncoding decides by byte-order mark,
// then by whether the bytes are valid UTF-8, then by the system's language. DecodePackageText
// removes the mark and repairs or converts accordingly. Utf8CharacterLength is the validity test
// behind both the detection and the repair.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

// Returns the length of the valid character at pos, or 0 when none starts there. Needs pos <
// bytes.size(). It decodes no value: narrowing the range of the second byte is enough to exclude
// the forbidden forms.
std::size_t Utf8CharacterLength(std::string_view bytes, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        secondHigh = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 8F BF BF would spell U+FFFF, which fits in three bytes, so after F0 the second byte
        // starts at 90.
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    }
    // Must come before the reads below, which rely on all length bytes being there.
    if (length == 0 || pos + length > bytes.size()) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(bytes[pos + 1]);
    // This range lies within 80 to BF, so it also proves a continuation byte, and the loop below
    // can start at the third byte.
    if (second < secondLow || second > secondHigh) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((static_cast<unsigned char>(bytes[pos + i]) & 0xC0u) != 0x80u) {
            return 0;
        }
    }
    return length;
}

namespace {

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t length = Utf8CharacterLength(bytes, pos);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

// UTF-8 as it is, with every byte that starts no valid character replaced.
std::string RepairUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t length = Utf8CharacterLength(bytes, pos);
        if (length == 0) {
            text += kReplacement;
            // Moves on by one byte only, so a valid character right after a broken one is kept: 41
            // FF 42 becomes A, U+FFFD, B. A cut-off E2 82 gives two replacements.
            ++pos;
        } else {
            text += bytes.substr(pos, length);
            pos += length;
        }
    }
    return text;
}

}  // namespace

// The order matters: the UTF-8 mark is itself valid UTF-8, so testing validity first would leave
// the mark in the decoded text. The japanese flag counts only when every other test has failed.
PackageEncoding DetectPackageEncoding(std::string_view bytes, bool japanese) {
    // A byte-order mark declares UTF-8 even when some bytes are broken.
    if (bytes.starts_with(kUtf8Bom)) return PackageEncoding::Utf8WithBom;
    // Notepad's "Unicode" encodings, which Windows' own reader also accepts.
    if (bytes.starts_with(kUtf16LeBom)) return PackageEncoding::Utf16Le;
    if (bytes.starts_with(kUtf16BeBom)) return PackageEncoding::Utf16Be;
    // Plain ASCII and empty input end here. The bytes 63 61 66 E9 do not, because E9 needs two
    // more bytes, so they fall through to the narrow code page.
    if (IsValidUtf8(bytes)) return PackageEncoding::Utf8;
    // The narrow code page of the Windows system the package was made for.
    return japanese ? PackageEncoding::Cp932 : PackageEncoding::Windows1252;
}

const char* PackageEncodingName(PackageEncoding encoding) {
    switch (encoding) {
        case PackageEncoding::Utf8:
            return "UTF-8";
        case PackageEncoding::Utf8WithBom:
            return "UTF-8 with byte-order mark";
        case PackageEncoding::Utf16Le:
            return "UTF-16LE";
        case PackageEncoding::Utf16Be:
            return "UTF-16BE";
        case PackageEncoding::Cp932:
            return "CP932";
        case PackageEncoding::Windows1252:
            return "Windows-1252";
    }
    return "";
}

std::string DecodePackageText(std::string_view bytes, bool japanese) {
    switch (DetectPackageEncoding(bytes, japanese)) {
        case PackageEncoding::Utf8WithBom:
            // Only text with a mark needs repair, since the mark decides before validity is
            // checked.
            return RepairUtf8(bytes.substr(kUtf8Bom.size()));
        case PackageEncoding::Utf16Le:
            return ConvertToUtf8(bytes.substr(kUtf16LeBom.size()), Codeset::Utf16Le);
        case PackageEncoding::Utf16Be:
            return ConvertToUtf8(bytes.substr(kUtf16BeBom.size()), Codeset::Utf16Be);
        case PackageEncoding::Utf8:
            // Detection has already found every byte valid, so a plain copy is enough.
            return std::string(bytes);
        case PackageEncoding::Cp932:
            return ConvertToUtf8(bytes, Codeset::Cp932);
        case PackageEncoding::Windows1252:
            return ConvertToUtf8(bytes, Codeset::Windows1252);
    }
    return {};
}

std::string DecodePackageText(std::string_view bytes) {
    // The same bytes can decode differently from one system to another; the form with the flag
    // gives a fixed choice.
    return DecodePackageText(bytes, IsJapaneseSystem());
}

bool ReadPackageTextFile(const std::string& path, std::string& text) {
    std::string bytes;
    // On failure text keeps its former content, as it is assigned only after the whole file was
    // read.
    if (!ReadRegularFile(path, bytes)) {
        return false;
    }
    text = DecodePackageText(bytes);
    return true;
}

}  // namespace platform
