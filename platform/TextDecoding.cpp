// SPDX-License-Identifier: MIT
#include "platform/TextDecoding.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/Locale.h"

namespace platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 character at pos, or 0 when none starts there.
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
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    }
    if (length == 0 || pos + length > bytes.size()) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(bytes[pos + 1]);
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
            ++pos;
        } else {
            text += bytes.substr(pos, length);
            pos += length;
        }
    }
    return text;
}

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

// Converts with iconv; a byte (or, for UTF-16, a unit) that cannot be
// converted becomes U+FFFD and the conversion goes on after it.
std::string ConvertToUtf8(std::string_view bytes, const char* codeset, std::size_t unitSize) {
    const iconv_t converter = iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return AsciiOnly(bytes);
    }
    std::string text;
    char buffer[4096];
    char* input = const_cast<char*>(bytes.data());
    std::size_t inputLeft = bytes.size();
    while (inputLeft > 0) {
        char* output = buffer;
        std::size_t outputLeft = sizeof(buffer);
        const std::size_t result = iconv(converter, &input, &inputLeft, &output, &outputLeft);
        text.append(buffer, static_cast<std::size_t>(output - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL (a character cut off at the end): skip one unit.
            const std::size_t skip = inputLeft < unitSize ? inputLeft : unitSize;
            text += kReplacement;
            input += skip;
            inputLeft -= skip;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(converter);
    return text;
}

}  // namespace

PackageEncoding DetectPackageEncoding(std::string_view bytes, bool japanese) {
    // A byte-order mark declares UTF-8 even when some bytes are broken.
    if (bytes.starts_with(kUtf8Bom)) return PackageEncoding::Utf8WithBom;
    // Notepad's "Unicode" encodings, which Windows' own reader also accepts.
    if (bytes.starts_with(kUtf16LeBom)) return PackageEncoding::Utf16Le;
    if (bytes.starts_with(kUtf16BeBom)) return PackageEncoding::Utf16Be;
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
            return RepairUtf8(bytes.substr(kUtf8Bom.size()));
        case PackageEncoding::Utf16Le:
            return ConvertToUtf8(bytes.substr(kUtf16LeBom.size()), "UTF-16LE", 2);
        case PackageEncoding::Utf16Be:
            return ConvertToUtf8(bytes.substr(kUtf16BeBom.size()), "UTF-16BE", 2);
        case PackageEncoding::Utf8:
            return std::string(bytes);
        case PackageEncoding::Cp932:
            return ConvertToUtf8(bytes, "CP932", 1);
        case PackageEncoding::Windows1252:
            return ConvertToUtf8(bytes, "WINDOWS-1252", 1);
    }
    return {};
}

std::string DecodePackageText(std::string_view bytes) {
    return DecodePackageText(bytes, IsJapaneseSystem());
}

bool ReadPackageTextFile(const std::string& path, std::string& text) {
    // O_NONBLOCK: a FIFO named like a package file must not hang the program;
    // only regular files are read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            close(fd);
            return false;
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
    text = DecodePackageText(bytes);
    return true;
}

}  // namespace platform
