// SPDX-License-Identifier: MIT
#pragma once
// An update package in a scratch folder, as a package maker would lay it out,
// and the updater run in it against emulated printers.

#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/PackageScratch.h"
#include "tools/FirmwareBuilder.h"

namespace e2e {

// BuildIni writes these two ids again as text, in VID and PID; change both places together.
constexpr std::uint16_t kVendorId = 0x1a2b;
constexpr std::uint16_t kProductId = 0x3c4d;

// One version range and its firmware. The defaults take 1.00 to 1.99 with the single file fw.bin.
// Tests fill the fields by position, so their order matters, and the values are text so that a
// test can also write malformed ones.
struct Condition {
    std::optional<std::string> lower = "0x0100";
    std::optional<std::string> upper = "0x0199";
    std::optional<std::string> fileNum = "1";
    std::optional<std::string> rfm = "fw.bin";
};

// Refirm.ini for the emulated model; a key whose value is nullopt is left out.
struct IniOptions {
    std::optional<std::string> guiLevel = "-1";
    std::optional<std::string> multiple = "0";
    std::optional<std::string> rfmTime;
    // Here nullopt does not leave the key out but writes the real count. A value given explicitly
    // may disagree with the conditions written.
    std::optional<std::string> conditionNum;  // default: the number of conditions
    // Leaves CONDITION_NUM out altogether, which nullopt above cannot express.
    bool conditionNumAbsent = false;
    std::optional<std::string> versionCheck = "1";
    std::vector<Condition> conditions{Condition{}};
};

// An empty string still writes the key with nothing after the equals sign; only nullopt writes no
// line.
inline void AddKey(std::string& text, const char* key, const std::optional<std::string>& value) {
    if (value) text += std::string(key) + "=" + *value + "\r\n";
}

// Builds the sections in a fixed order: CONFIG, the model, then the conditions. Tests also edit
// this text by searching for section names, for RFM=fw.bin and for the CR LF line ends, so a
// change of spelling here can break them.
inline std::string BuildIni(const IniOptions& options) {
    std::string text =
        "[CONFIG]\r\nTITLE=Test update\r\nJAPANESE_EULA=eula_jp.txt\r\n"
        "ENGLISH_EULA=eula_en.txt\r\nMODEL=TEST-MODEL\r\n";
    AddKey(text, "GUILEVEL", options.guiLevel);
    AddKey(text, "MULTIPLE", options.multiple);
    AddKey(text, "RFM_TIME", options.rfmTime);
    if (!options.conditionNumAbsent) {
        AddKey(text, "CONDITION_NUM",
               options.conditionNum ? options.conditionNum
                                    : std::optional(std::to_string(options.conditions.size())));
    }
    text += "[TEST-MODEL]\r\nVID=0x1A2B\r\nPID=0x3C4D\r\nDRIVER_NAME=usblp\r\n";
    AddKey(text, "VERSIONCHECK", options.versionCheck);
    for (std::size_t i = 0; i < options.conditions.size(); ++i) {
        const Condition& condition = options.conditions[i];
        // Sections count from 1: two conditions give CONDITION1 and CONDITION2.
        text += "[CONDITION" + std::to_string(i + 1) + "]\r\n";
        AddKey(text, "LOWERVERSION", condition.lower);
        AddKey(text, "UPPERVERSION", condition.upper);
        AddKey(text, "FILE_NUM", condition.fileNum);
        AddKey(text, "RFM", condition.rfm);
    }
    return text;
}

inline std::string Sha256Hex(const std::vector<std::uint8_t>& data) {
    // GLib allocates the lowercase hex string and the caller owns it, so it is copied before
    // g_free.
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, data.data(), data.size());
    std::string text(hex);
    g_free(hex);
    return text;
}

// The methods are const because they change files in the folder, not the object.
class Package {
public:
    const std::filesystem::path& Dir() const { return m_scratch.Path(); }

    void WriteFile(const std::string& name, const std::string& bytes) const {
        m_scratch.Write(name, bytes);
    }
    void WriteIni(const IniOptions& options) const { WriteFile("Refirm.ini", BuildIni(options)); }

    // Writes a valid firmware image and returns its header and data.
    struct Firmware {
        // Header and data stay apart so that a test can check each; the file is the two joined
        // without a gap.
        std::vector<std::uint8_t> header;
        std::vector<std::uint8_t> data;
    };
    // The pattern's second argument comes from the version: 2.00 gives 200, 1.10 gives 110. The
    // length goes into the header as 32 bits, so dataLength must fit in them.
    Firmware AddFirmware(const std::string& name, std::uint8_t major, std::uint8_t minor,
                         std::size_t dataLength) const {
        Firmware firmware{
            tools::BuildFirmwareHeader(major, minor, static_cast<std::uint32_t>(dataLength)),
            tools::PatternData(dataLength, major * 100u + minor)};
        std::string bytes(firmware.header.begin(), firmware.header.end());
        bytes.append(firmware.data.begin(), firmware.data.end());
        WriteFile(name, bytes);
        return firmware;
    }

private:
    packagetest::ScratchDir m_scratch;
};

}  // namespace e2e
