// SPDX-License-Identifier: MIT
#pragma once
// Access to the update package's Refirm.ini. A small value object: every user
// builds its own on its stack, loads it if it needs [CONFIG], reads and drops it.
// [CONFIG] is read once by Load; every other getter reads the file anew
// (or the bytes the object was made over).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class MemoryProfile;
}

class CConfig {
public:
    // GUILEVEL of the runs that show no window while they work.
    static constexpr std::int32_t kGuiLevelNoWindow = -1;

    CConfig();
    // Over the given bytes of Refirm.ini instead of the file, parsed once
    // here with the same parser and read by the same getters (the fuzz
    // target's way in); the base directory is the working directory still.
    explicit CConfig(std::string_view iniBytes);

    // Reads [CONFIG]; stops at the first empty required text and returns false.
    bool Load();

    std::int32_t GetConditionCount() const { return m_conditionCount; }
    std::string GetModel() const { return m_model; }
    // RFM_TIME of [CONFIG], read from the file again at each call (default 0).
    std::int32_t ReadWaitSeconds() const;

    // Model section and conditions (index i counts from 0; section CONDITION<i+1>).
    std::string GetConditionSection(std::int32_t i) const;
    bool IsVersionCheckOn() const;
    std::int32_t GetFileCount(std::int32_t i) const;
    std::uint16_t GetLowerVersion(std::int32_t i) const;
    std::uint16_t GetUpperVersion(std::int32_t i) const;
    std::string GetDeviceMatchText() const;
    std::string GetDriverName() const;
    std::string GetFirmwarePath(std::int32_t i) const;
    std::string GetFirmwareList(std::int32_t i) const;
    std::string MakeFirmwarePath(const std::string& name) const;
    // The licence file of the language: JAPANESE_EULA or ENGLISH_EULA, as loaded,
    // in the base directory.
    std::string GetLicencePath(bool japanese) const;

    // Text of message n in the system's language, untrimmed; "" when missing.
    std::string GetMessageText(std::int32_t n) const;

    const std::string& GetBaseDir() const { return m_baseDir; }
    const std::string& GetIniPath() const { return m_iniPath; }

    // Read directly by the runs, as loaded.
    std::string m_title;
    std::int32_t m_guiLevel = 0;
    std::int32_t m_eula = 0;
    std::int32_t m_multiple = 0;
    std::string m_japaneseEula;
    std::string m_englishEula;
    std::int32_t m_waitSeconds = 0;

private:
    // A value of Refirm.ini, from the bytes given or else from the file.
    std::string ReadValue(std::string_view section, std::string_view key) const;
    std::string ReadTrimmed(std::string_view section, std::string_view key) const;
    std::int32_t ReadNumber(std::string_view section, std::string_view key) const;
    // LOWERVERSION or UPPERVERSION of condition i; fallback when unusable.
    std::uint16_t ReadVersionBound(std::int32_t i, const char* key, std::uint16_t fallback) const;

    std::string m_baseDir;
    std::string m_iniPath;
    std::int32_t m_conditionCount = 0;
    std::string m_model;
    std::shared_ptr<const platform::MemoryProfile> m_memory;  // null: the file
};
