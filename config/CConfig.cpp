// SPDX-License-Identifier: MIT
#include "config/CConfig.h"

#include <cstdlib>

#include "platform/FilePaths.h"
#include "platform/IniFile.h"
#include "platform/Locale.h"
#include "platform/Text.h"

namespace {

constexpr char kConfigSection[] = "CONFIG";
constexpr char kMessageSection[] = "ERRSCRIPT";
constexpr char kIniFileName[] = "Refirm.ini";

constexpr std::uint16_t kLowestVersion = 0x0000;
constexpr std::uint16_t kHighestVersion = 0xFFFF;
// Identifiers and version bounds are written as six characters: two that are
// skipped (usually "0x"), then four hexadecimal digits. Lengths count
// characters: "éFEED" is five, not the six bytes of its UTF-8 form.
constexpr std::size_t kHexFieldLength = 6;
constexpr std::size_t kHexPrefixLength = 2;
constexpr std::size_t kMatchTextLength = 17;  // VID_xxxx&PID_yyyy

// Defaults of FILE_NUM: without conditions every run needs exactly one file.
constexpr std::int32_t kFileCountWithoutConditions = 1;

// The last four characters of a six-character identifier; "" when unusable.
std::string IdentifierDigits(const std::string& value) {
    return platform::CountCharacters(value) == kHexFieldLength
               ? platform::DropCharacters(value, kHexPrefixLength)
               : std::string();
}

// A package file name from Refirm.ini joined to the base directory.
std::string JoinPackagePath(const std::string& baseDir, const std::string& name) {
    return baseDir + platform::ToNativeSeparators(name);
}

}  // namespace

CConfig::CConfig() : m_baseDir(platform::BaseDirectory()), m_iniPath(m_baseDir + kIniFileName) {}

CConfig::CConfig(std::string_view iniBytes) : CConfig() {
    m_memory = std::make_shared<const platform::MemoryProfile>(iniBytes);
}

std::string CConfig::ReadValue(std::string_view section, std::string_view key) const {
    return m_memory ? m_memory->ReadString(section, key)
                    : platform::ReadProfileString(m_iniPath, section, key);
}

std::string CConfig::ReadTrimmed(std::string_view section, std::string_view key) const {
    return platform::Trim(ReadValue(section, key));
}

std::int32_t CConfig::ReadNumber(std::string_view section, std::string_view key) const {
    return m_memory ? m_memory->ReadInt(section, key)
                    : platform::ReadProfileInt(m_iniPath, section, key);
}

bool CConfig::Load() {
    // Each text is stored before it is tested, so a failed load leaves what was
    // read up to the empty one, and the integers unread.
    m_title = ReadTrimmed(kConfigSection, "TITLE");
    if (m_title.empty()) {
        return false;
    }
    m_japaneseEula = ReadTrimmed(kConfigSection, "JAPANESE_EULA");
    if (m_japaneseEula.empty()) {
        return false;
    }
    m_japaneseEula = JoinPackagePath(m_baseDir, m_japaneseEula);
    m_englishEula = ReadTrimmed(kConfigSection, "ENGLISH_EULA");
    if (m_englishEula.empty()) {
        return false;
    }
    m_englishEula = JoinPackagePath(m_baseDir, m_englishEula);
    m_model = ReadTrimmed(kConfigSection, "MODEL");
    if (m_model.empty()) {
        return false;
    }
    m_guiLevel = ReadNumber(kConfigSection, "GUILEVEL");
    m_eula = ReadNumber(kConfigSection, "EULA");
    m_multiple = ReadNumber(kConfigSection, "MULTIPLE");
    m_waitSeconds = ReadNumber(kConfigSection, "RFM_TIME");
    m_conditionCount = ReadNumber(kConfigSection, "CONDITION_NUM");
    return true;
}

std::int32_t CConfig::ReadWaitSeconds() const { return ReadNumber(kConfigSection, "RFM_TIME"); }

std::string CConfig::GetConditionSection(std::int32_t i) const {
    // Widened so that the last index still names a section.
    return "CONDITION" + std::to_string(static_cast<std::int64_t>(i) + 1);
}

bool CConfig::IsVersionCheckOn() const {
    if (m_conditionCount == 0 || m_model.empty()) {
        return false;
    }
    return ReadNumber(m_model, "VERSIONCHECK") != 0;
}

std::int32_t CConfig::GetFileCount(std::int32_t i) const {
    if (m_conditionCount == 0) {
        return kFileCountWithoutConditions;
    }
    return ReadNumber(GetConditionSection(i), "FILE_NUM");
}

std::uint16_t CConfig::GetLowerVersion(std::int32_t i) const {
    return ReadVersionBound(i, "LOWERVERSION", kLowestVersion);
}

std::uint16_t CConfig::GetUpperVersion(std::int32_t i) const {
    return ReadVersionBound(i, "UPPERVERSION", kHighestVersion);
}

std::uint16_t CConfig::ReadVersionBound(std::int32_t i, const char* key,
                                        std::uint16_t fallback) const {
    if (m_conditionCount == 0) {
        return fallback;
    }
    const std::string digits = IdentifierDigits(ReadTrimmed(GetConditionSection(i), key));
    if (digits.empty()) {
        return fallback;
    }
    // strtoul's own rules: blanks, a sign and "0x" are taken, and reading
    // stops at the first character that is not a hexadecimal digit.
    return static_cast<std::uint16_t>(std::strtoul(digits.c_str(), nullptr, 16) & 0xFFFFu);
}

std::string CConfig::GetDeviceMatchText() const {
    if (m_conditionCount == 0 || m_model.empty()) {
        return {};
    }
    const std::string vendor = IdentifierDigits(ReadTrimmed(m_model, "VID"));
    if (vendor.empty()) {
        return {};
    }
    const std::string product = IdentifierDigits(ReadTrimmed(m_model, "PID"));
    const std::string matchText = "Vid_" + vendor + "&Pid_" + product;
    if (platform::CountCharacters(matchText) != kMatchTextLength) {
        return {};
    }
    return platform::ToUpperAscii(matchText);
}

std::string CConfig::GetDriverName() const {
    if (m_conditionCount == 0 || m_model.empty()) {
        return {};
    }
    return ReadTrimmed(m_model, "DRIVER_NAME");
}

std::string CConfig::GetFirmwarePath(std::int32_t i) const {
    const std::string name = GetFirmwareList(i);
    return name.empty() ? std::string() : JoinPackagePath(m_baseDir, name);
}

std::string CConfig::GetFirmwareList(std::int32_t i) const {
    if (m_conditionCount == 0) {
        return {};
    }
    return ReadTrimmed(GetConditionSection(i), "RFM");
}

std::string CConfig::MakeFirmwarePath(const std::string& name) const {
    const std::string trimmed = platform::Trim(name);
    return trimmed.empty() ? std::string() : JoinPackagePath(m_baseDir, trimmed);
}

std::string CConfig::GetLicencePath(bool japanese) const {
    return japanese ? m_japaneseEula : m_englishEula;
}

std::string CConfig::GetMessageText(std::int32_t n) const {
    const char* language = platform::IsJapaneseSystem() ? "_JP" : "_EN";
    const std::string key = "ERR" + std::to_string(n) + language;
    return ReadValue(kMessageSection, key);
}
