// SPDX-License-Identifier: MIT
#pragma once
// One package as usbrefirm-tool check sees it: the updater's own CConfig,
// loaded in the package folder (the working directory), the places in
// Refirm.ini where each value is written, and the findings so far.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/CConfig.h"
#include "tools/packagetool/CommandLine.h"
#include "tools/packagetool/Findings.h"

namespace packagetool {

// One firmware file a condition names, as the check loaded it.
struct FirmwareRow {
    std::string condition;  // its section, "CONDITION1"
    std::string range;      // "1.00-1.09", or "any" without the version check
    std::string file;       // as found in the package
    std::string version;    // "", as the two below, when the file did not load
    std::optional<std::uint64_t> dataLength;
    std::string sha256;  // of the whole file, as sha256sum prints it
};

class PackageContext {
public:
    // Reads the package in the working directory.
    PackageContext();

    const CConfig& Config() const { return m_config; }
    bool Loaded() const { return m_loaded; }
    bool IniReadable() const { return m_iniReadable; }
    // Refirm.ini's name as found on disk, relative to the package folder.
    const std::string& IniName() const { return m_iniName; }
    const std::string& IniPath() const { return m_iniPath; }

    // A value as the updater's reader returns it (not trimmed), and trimmed.
    std::string Raw(std::string_view section, std::string_view key) const;
    std::string Trimmed(std::string_view section, std::string_view key) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    // The line of key; without it, its section's heading; else 0.
    std::size_t LineOf(std::string_view section, std::string_view key) const;
    std::size_t SectionLine(std::string_view section) const;

    // A path under the package folder, relative to it.
    std::string Relative(const std::string& path) const;
    // The fixes the updater makes to find name (as written in Refirm.ini) at
    // found: "" when it is found as written.
    std::string NameFixes(const std::string& name, const std::string& found) const;

    // A finding in Refirm.ini.
    void Report(Severity severity, Code code, std::size_t line, std::string message);
    // A finding in another package file.
    void ReportIn(Severity severity, Code code, std::string file, std::size_t line,
                  std::string message);
    // Warns about an integer value the updater reads other than as written
    // ("two", "5s", digits beyond 32 bits); returns the value it reads.
    std::int32_t CheckInteger(std::string_view section, std::string_view key,
                              std::string_view consequence);

    const FindingList& Findings() const { return m_findings; }
    FindingList& Findings() { return m_findings; }
    std::vector<FirmwareRow>& FirmwareRows() { return m_firmwareRows; }
    const std::vector<FirmwareRow>& FirmwareRows() const { return m_firmwareRows; }

private:
    CConfig m_config;
    bool m_loaded = false;
    bool m_iniReadable = false;
    std::string m_iniPath;
    std::string m_iniName;
    FindingList m_findings;
    std::vector<FirmwareRow> m_firmwareRows;
};

// USB ids and version bounds are six characters: two the updater skips
// (usually "0x"), then four hexadecimal digits.
enum class HexField { Usable, Empty, NotSixCharacters, NotHexadecimal };
HexField ClassifyHexField(const std::string& value);

// "[SECTION] KEY", the way findings name a value.
std::string KeyName(std::string_view section, std::string_view key);

// The package folder a command names; "." (the current folder) without one.
std::string PackageOperand(const ParsedOptions& options);
// path made absolute (as it is when it cannot be).
std::string AbsolutePath(const std::string& path);
// Enters the package folder: the updater reads a package from its working
// directory. "" or, when it cannot, why, naming the folder.
std::string EnterPackage(const std::string& directory);

}  // namespace packagetool
