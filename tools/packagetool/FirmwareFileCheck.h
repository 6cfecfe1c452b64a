// SPDX-License-Identifier: MIT
#pragma once
// One firmware file a condition names, loaded with the updater's own
// CUSBaccess::LoadFirmware: found, accepted, its version, data length and
// SHA-256, and whether its data is itself a firmware file.
// A file several conditions name is checked (and reported) once.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "tools/packagetool/PackageContext.h"

namespace packagetool {

struct FirmwareFacts {
    std::string file;  // as found in the package
    std::uint16_t version = 0;
    std::uint64_t dataLength = 0;
    std::string sha256;  // of the whole file
};

class FirmwareFileCheck {
public:
    explicit FirmwareFileCheck(PackageContext& context) : m_context(context) {}

    // name as written in RFM, path as the updater makes it; findings go to
    // line. nullopt when the updater would not load it.
    std::optional<FirmwareFacts> Check(std::size_t line, const std::string& name,
                                       const std::string& path);

private:
    std::optional<FirmwareFacts> Load(std::size_t line, const std::string& found);
    void CheckNestedHeader(std::size_t line, const std::string& file,
                           std::span<const std::uint8_t> data);

    PackageContext& m_context;
    std::map<std::string, std::optional<FirmwareFacts>> m_checked;  // by path as found
};

}  // namespace packagetool
