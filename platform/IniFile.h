// SPDX-License-Identifier: MIT
#pragma once
// An initialisation-file reader with the rules Windows package makers expect:
// section and key names without regard to case, key=value split at the first
// "=", the first of duplicate keys wins, ";" starts a comment line. The file is
// looked at anew at each call, so an edit is seen by the next call; it is read
// and parsed again only when it changed (its inode, size or modification time).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class ParsedProfile;

// Longest value returned, in bytes; a longer value is cut without splitting a
// character.
constexpr std::size_t kMaxProfileValueBytes = 1023;

// The value as written (not trimmed), or "" when file, section or key is missing.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key);

// The signed decimal number at the start of the value after leading blanks;
// 0 when missing or not a number.
std::int32_t ReadProfileInt(const std::string& path, std::string_view section,
                            std::string_view key);

// Where ReadProfileString finds its value: the line numbers (from 1) of the
// section's first header and of the key's line; 0 where there is none.
struct ProfileLocation {
    std::size_t sectionLine = 0;
    std::size_t keyLine = 0;
};
ProfileLocation LocateProfileKey(const std::string& path, std::string_view section,
                                 std::string_view key);

// The bytes of an initialisation file held in memory, decoded as a package
// file is read (in the locale of the moment it is made) and parsed once by
// the parser the file functions above use; lookups give what they would give
// for a file of these bytes.
class MemoryProfile {
public:
    explicit MemoryProfile(std::string_view bytes);

    std::string ReadString(std::string_view section, std::string_view key) const;
    std::int32_t ReadInt(std::string_view section, std::string_view key) const;

private:
    std::shared_ptr<const ParsedProfile> m_parsed;
};

}  // namespace platform
