// SPDX-License-Identifier: MIT
#include "tools/packagetool/PackageContext.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/FilePaths.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "platform/TextDecoding.h"

namespace packagetool {
namespace {

// No key can hold a line break, so this finds only the section's heading.
constexpr std::string_view kNoKey = "\n";
// Limits of the 32-bit integers the reader returns, as decimal magnitudes.
constexpr std::string_view kLargestMagnitude = "2147483647";
// The negative side reaches one further, so "-2147483648" is still in range while "2147483648" is
// not.
constexpr std::string_view kLargestNegativeMagnitude = "2147483648";

// Allows one leading sign. A sign alone is refused like an empty text, because skipping it leaves
// no digit to read.
bool IsPlainInteger(std::string_view text) {
    std::size_t pos = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (pos == text.size()) return false;
    for (; pos < text.size(); ++pos) {
        if (text[pos] < '0' || text[pos] > '9') return false;
    }
    return true;
}

// Whether the reader cut the number to the 32-bit range: its magnitude is
// longer, or as long and larger, than the limit's.
bool WasClamped(std::string_view text) {
    // Expects text that passed IsPlainInteger, an optional sign followed by digits; the comparison
    // below means nothing for other characters.
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    const std::string_view limit = negative ? kLargestNegativeMagnitude : kLargestMagnitude;
    // With the sign and leading zeros gone, a longer number is a larger one, and numbers of equal
    // length sort as text just as they do by value. No conversion is needed that could itself
    // overflow. "2147483648" is as long as the limit and greater, so it was cut; "00000000005"
    // shrinks to "5" and was not.
    return text.size() > limit.size() || (text.size() == limit.size() && text > limit);
}

}  // namespace

// The first two characters are not examined: "0x12AB" and "zz12AB" are both Usable, while "12AB"
// is NotSixCharacters. The length test has to precede the digit test, which starts two characters
// in.
HexField ClassifyHexField(const std::string& value) {
    constexpr std::size_t kLength = 6;
    constexpr std::size_t kSkipped = 2;
    if (value.empty()) return HexField::Empty;
    if (value.size() != kLength) return HexField::NotSixCharacters;
    const bool hex = std::all_of(value.begin() + kSkipped, value.end(), [](char c) {
        // isxdigit is undefined for negative values other than EOF, and a plain char above 0x7F
        // can be negative, hence the cast.
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
    return hex ? HexField::Usable : HexField::NotHexadecimal;
}

std::string KeyName(std::string_view section, std::string_view key) {
    return "[" + std::string(section) + "] " + std::string(key);
}

std::string PackageOperand(const ParsedOptions& options) {
    return options.Operands().empty() ? std::string(1, '.') : options.Operands().front();
}

std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    // The overload with an error code does not throw for a path it cannot resolve, so the caller
    // gets the path back as given.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

std::string EnterPackage(const std::string& directory) {
    // This changes the working directory of the whole process. A relative path used afterwards
    // starts at the package folder, so one meant from the old folder has to go through
    // AbsolutePath first.
    if (chdir(directory.c_str()) == 0) return {};
    return "cannot open the package folder " + directory + ": " + std::strerror(errno);
}

// The steps build on each other: the configuration gives the path, the search gives the name on
// disk, and Relative needs both the path and the configuration's base folder.
PackageContext::PackageContext() {
    m_loaded = m_config.Load();
    m_iniPath = platform::FindPackageFile(m_config.GetIniPath());
    std::string text;
    // The text is dropped; only whether the file could be read is kept.
    m_iniReadable = platform::ReadPackageTextFile(m_iniPath, text);
    m_iniName = Relative(m_iniPath);
}

std::string PackageContext::Raw(std::string_view section, std::string_view key) const {
    return platform::ReadProfileString(m_iniPath, section, key);
}

std::string PackageContext::Trimmed(std::string_view section, std::string_view key) const {
    return platform::Trim(Raw(section, key));
}

bool PackageContext::HasKey(std::string_view section, std::string_view key) const {
    return platform::LocateProfileKey(m_iniPath, section, key).keyLine != 0;
}

bool PackageContext::HasSection(std::string_view section) const {
    return SectionLine(section) != 0;
}

std::size_t PackageContext::SectionLine(std::string_view section) const {
    return platform::LocateProfileKey(m_iniPath, section, kNoKey).sectionLine;
}

std::size_t PackageContext::LineOf(std::string_view section, std::string_view key) const {
    const platform::ProfileLocation location = platform::LocateProfileKey(m_iniPath, section, key);
    return location.keyLine != 0 ? location.keyLine : location.sectionLine;
}

std::string PackageContext::Relative(const std::string& path) const {
    const std::string& base = m_config.GetBaseDir();
    // The base is cut off by its length alone, and a path outside the base folder comes back
    // unchanged.
    return path.starts_with(base) ? path.substr(base.size()) : path;
}

std::string PackageContext::NameFixes(const std::string& name, const std::string& found) const {
    const std::string native = platform::ToNativeSeparators(platform::Trim(name));
    std::string fixes;
    if (native != platform::Trim(name)) fixes = "\\ read as a folder separator";
    // Separators are already converted in native, so a difference that remains is put down to
    // letter case. A name written FW\A.bin and found as fw/a.bin yields both notes, joined by a
    // comma.
    if (Relative(found) != native) {
        fixes += std::string(fixes.empty() ? "" : ", ") + "letter case ignored";
    }
    return fixes;
}

void PackageContext::Report(Severity severity, Code code, std::size_t line, std::string message) {
    m_findings.Add(severity, code, m_iniName, line, std::move(message));
}

void PackageContext::ReportIn(Severity severity, Code code, std::string file, std::size_t line,
                              std::string message) {
    m_findings.Add(severity, code, std::move(file), line, std::move(message));
}

// The value is the reader's own on every path out; the tests below only decide whether a warning
// goes with it.
std::int32_t PackageContext::CheckInteger(std::string_view section, std::string_view key,
                                          std::string_view consequence) {
    const std::int32_t value = platform::ReadProfileInt(m_iniPath, section, key);
    // An absent key has no written text to compare with, so the value the reader gives for it
    // passes without a warning.
    if (!HasKey(section, key)) return value;
    const std::string written = Trimmed(section, key);
    std::string problem;
    Code code = Code::NotANumber;
    // This test must come before WasClamped, which compares digits only.
    if (!IsPlainInteger(written)) {
        problem = "is not a whole number";
    } else if (WasClamped(written)) {
        problem = "is beyond the 32-bit range";
        code = Code::NumberOutOfRange;
    } else {
        return value;
    }
    std::string message = KeyName(section, key) + " \"" + written + "\" " + problem +
                          ": the updater reads it as " + std::to_string(value);
    if (!consequence.empty()) message += std::string(", ") + std::string(consequence);
    // HasKey held above, so LineOf gives the line of the key itself and not that of the section
    // heading.
    Report(Severity::Warning, code, LineOf(section, key), message);
    return value;
}

}  // namespace packagetool
