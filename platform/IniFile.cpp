#include "platform/IniFile.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/FilePaths.h"
#include "platform/Text.h"
#include "platform/TextDecoding.h"

namespace platform {

namespace {

// The next line of text from pos (LF or CR LF ends it), advancing pos.
std::string_view NextLine(std::string_view text, std::size_t& pos) {
    const std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// The section name of a "[name]" line; nothing for any other line.
std::optional<std::string> SectionName(std::string_view trimmedLine) {
    if (!trimmedLine.starts_with('[')) {
        return std::nullopt;
    }
    const std::string_view inner = trimmedLine.substr(1);
    return Trim(inner.substr(0, inner.find(']')));
}

// Cuts at the first NUL (the value is a C string to its users) and to the
// longest length, stepping back over UTF-8 continuation bytes.
std::string LimitValue(std::string_view value) {
    value = value.substr(0, value.find('\0'));
    if (value.size() <= kMaxProfileValueBytes) {
        return std::string(value);
    }
    std::size_t cut = kMaxProfileValueBytes;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0u) == 0x80u) {
        --cut;
    }
    return std::string(value.substr(0, cut));
}

// The value of key in section, as written; the first of duplicates wins.
// Where the section and the value were found goes to location when given.
std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key, ProfileLocation* location = nullptr) {
    bool inSection = false;
    std::size_t lineNumber = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::string_view line = NextLine(text, pos);
        ++lineNumber;
        const std::string trimmed = Trim(line);
        if (const std::optional<std::string> name = SectionName(trimmed)) {
            inSection = EqualsIgnoreCase(*name, section);
            if (inSection && location != nullptr && location->sectionLine == 0) {
                location->sectionLine = lineNumber;
            }
            continue;
        }
        if (!inSection || trimmed.starts_with(';')) {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos &&
            EqualsIgnoreCase(Trim(line.substr(0, equals)), key)) {
            if (location != nullptr) location->keyLine = lineNumber;
            return LimitValue(line.substr(equals + 1));
        }
    }
    return std::nullopt;
}

bool IsDecimalDigit(char byte) { return byte >= '0' && byte <= '9'; }

// A number beyond the 32-bit range stops at its end of the range.
std::int32_t ParseLeadingInteger(std::string_view value) {
    const std::string digits = Trim(value);
    std::size_t pos = 0;
    const bool negative = pos < digits.size() && digits[pos] == '-';
    if (pos < digits.size() && (digits[pos] == '-' || digits[pos] == '+')) {
        ++pos;
    }
    using Limits = std::numeric_limits<std::int32_t>;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(Limits::min())
                                        : static_cast<std::int64_t>(Limits::max());
    std::int64_t magnitude = 0;
    for (; pos < digits.size() && IsDecimalDigit(digits[pos]); ++pos) {
        magnitude = magnitude * 10 + (digits[pos] - '0');
        if (magnitude > limit) {
            magnitude = limit;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key) {
    std::string text;
    if (!ReadPackageTextFile(FindPackageFile(path), text)) {
        return {};
    }
    return FindValue(text, section, key).value_or(std::string());
}

std::int32_t ReadProfileInt(const std::string& path, std::string_view section,
                            std::string_view key) {
    return ParseLeadingInteger(ReadProfileString(path, section, key));
}

ProfileLocation LocateProfileKey(const std::string& path, std::string_view section,
                                 std::string_view key) {
    ProfileLocation location;
    std::string text;
    if (ReadPackageTextFile(FindPackageFile(path), text)) {
        FindValue(text, section, key, &location);
    }
    return location;
}

}  // namespace platform
