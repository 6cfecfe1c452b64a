// SPDX-License-Identifier: MIT
#include "platform/IniFile.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/FileAccess.h"
#include "platform/FilePaths.h"
#include "platform/Locale.h"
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

}  // namespace

// A file's sections and keys, both without regard to case: each key keeps
// its first value in the file; a section written twice is one section.
class ParsedProfile {
public:
    explicit ParsedProfile(std::string_view text) {
        Section* current = nullptr;
        for (std::size_t pos = 0; pos < text.size();) {
            const std::string_view line = NextLine(text, pos);
            const std::string trimmed = Trim(line);
            if (const std::optional<std::string> name = SectionName(trimmed)) {
                current = &m_sections[CaseFoldedKey(*name)];
                continue;
            }
            if (current == nullptr || trimmed.starts_with(';')) {
                continue;
            }
            const std::size_t equals = line.find('=');
            if (equals != std::string_view::npos) {
                current->emplace(CaseFoldedKey(Trim(line.substr(0, equals))),
                                 LimitValue(line.substr(equals + 1)));
            }
        }
    }

    // The value as written; nothing when section or key is missing.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const {
        const auto found = m_sections.find(CaseFoldedKey(section));
        if (found == m_sections.end()) {
            return std::nullopt;
        }
        const auto value = found->second.find(CaseFoldedKey(key));
        if (value == found->second.end()) {
            return std::nullopt;
        }
        return value->second;
    }

private:
    using Section = std::unordered_map<std::u32string, std::string>;
    std::unordered_map<std::u32string, Section> m_sections;
};

namespace {

// What tells whether a file may have changed since it was parsed. The
// decoding of a file that is not UTF-8 follows the locale, which is part of it.
struct FileStamp {
    FileVersion version;
    bool japanese = false;

    bool operator==(const FileStamp&) const = default;
};

constexpr std::int64_t kNsPerSecond = 1000000000;

std::optional<FileStamp> StampOf(const std::string& file) {
    const std::optional<FileVersion> version = RegularFileVersion(file);
    if (!version) {
        return std::nullopt;
    }
    return FileStamp{*version, IsJapaneseSystem()};
}

// File times advance in clock ticks, not nanoseconds: a file read within a
// second of its last change may change again without a new time or size. Such
// a parse is not trusted, and the file is read again at the next call.
bool IsSettled(const FileStamp& stamp, std::int64_t readAtNs) {
    return stamp.version.modifiedNs + kNsPerSecond < readAtNs;
}

// Files are read at each call, so an edit during a run is seen, but parsed
// only when they changed: the runs ask for hundreds of values, one by one.
class ProfileCache {
public:
    // The file at path as it is named, else where FindPackageFile finds it
    // (another letter case, or a working directory deeper than PATH_MAX).
    std::shared_ptr<const ParsedProfile> Load(const std::string& path) {
        std::string file = path;
        std::optional<FileStamp> stamp = StampOf(file);
        if (!stamp) {
            file = FindPackageFile(path);
            stamp = StampOf(file);
        }
        if (!stamp) {
            return nullptr;
        }
        {
            const std::lock_guard lock(m_mutex);
            const auto found = m_entries.find(file);
            if (found != m_entries.end() && found->second.stamp == *stamp &&
                IsSettled(*stamp, found->second.readAtNs)) {
                return found->second.profile;
            }
        }
        const std::int64_t readAtNs = WallClockNs();
        std::string text;
        if (!ReadPackageTextFile(file, text)) {
            return nullptr;
        }
        // Stamped as of before the read: a change during the read makes the
        // next call read the file again.
        auto profile = std::make_shared<const ParsedProfile>(text);
        const std::lock_guard lock(m_mutex);
        if (m_entries.size() >= kMaxFiles) {
            m_entries.clear();
        }
        m_entries[file] = Entry{*stamp, readAtNs, profile};
        return profile;
    }

private:
    static constexpr std::size_t kMaxFiles = 16;
    struct Entry {
        FileStamp stamp;
        std::int64_t readAtNs = 0;
        std::shared_ptr<const ParsedProfile> profile;
    };
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};

// Where a key's value is in the file text, as the reader finds it: the
// section's first header and the first line of the key within the section.
ProfileLocation FindLocation(std::string_view text, std::string_view section,
                             std::string_view key) {
    ProfileLocation location;
    bool inSection = false;
    std::size_t lineNumber = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::string_view line = NextLine(text, pos);
        ++lineNumber;
        const std::string trimmed = Trim(line);
        if (const std::optional<std::string> name = SectionName(trimmed)) {
            inSection = CaseFoldedKey(*name) == CaseFoldedKey(section);
            if (inSection && location.sectionLine == 0) location.sectionLine = lineNumber;
            continue;
        }
        if (!inSection || trimmed.starts_with(';')) continue;
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos &&
            CaseFoldedKey(Trim(line.substr(0, equals))) == CaseFoldedKey(key)) {
            location.keyLine = lineNumber;
            return location;
        }
    }
    return location;
}

ProfileCache& Cache() {
    static ProfileCache cache;
    return cache;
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
    const std::shared_ptr<const ParsedProfile> profile = Cache().Load(path);
    if (!profile) {
        return {};
    }
    return profile->Find(section, key).value_or(std::string());
}

std::int32_t ReadProfileInt(const std::string& path, std::string_view section,
                            std::string_view key) {
    return ParseLeadingInteger(ReadProfileString(path, section, key));
}

MemoryProfile::MemoryProfile(std::string_view bytes)
    : m_parsed(std::make_shared<const ParsedProfile>(DecodePackageText(bytes))) {}

std::string MemoryProfile::ReadString(std::string_view section, std::string_view key) const {
    return m_parsed->Find(section, key).value_or(std::string());
}

std::int32_t MemoryProfile::ReadInt(std::string_view section, std::string_view key) const {
    return ParseLeadingInteger(ReadString(section, key));
}

ProfileLocation LocateProfileKey(const std::string& path, std::string_view section,
                                 std::string_view key) {
    std::string text;
    if (!ReadPackageTextFile(FindPackageFile(path), text)) return {};
    return FindLocation(text, section, key);
}

}  // namespace platform
