// SPDX-License-Identifier: MIT
#include "tools/packagetool/FirmwareFileCheck.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "config/MessageFormat.h"
#include "platform/FilePaths.h"
#include "platform/StatusCodes.h"
#include "printer/CUSBaccess.h"
#include "printer/FirmwareHeader.h"
#include "platform/Sha256.h"
#include "tools/packagetool/VersionText.h"

namespace packagetool {
namespace {

// Looks up a firmware file as the updater does, loads it with the updater's own class, and turns
// the outcome into findings and facts. Check resolves the path, answers from m_checked when it
// can, and otherwise hands over to Load. Load explains a refusal or a read error, or warns about
// odd contents and returns version, length and hash. An empty result is remembered like a
// successful one.
constexpr std::uint8_t kHighestMinor = 99;
constexpr const char* kNotUpdated =
    "printers that reach this condition are not updated "
    "(message 1, run result 3)";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Header bytes as text, each unprintable byte as \xNN.
std::string Printable(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // Keeps the ASCII range 0x20 to 0x7E as it is, so the bytes 41 00 come out as A\x00. A
        // backslash in the header counts as printable and is not escaped. An escape takes four
        // characters and the terminator, which fits the buffer of eight.
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F) {
            text += static_cast<char>(bytes[i]);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", bytes[i]);
            text += escape;
        }
    }
    return text;
}

// Why LoadFirmware refused the file, from the header bytes it read.
std::string InvalidReason(std::uint64_t fileSize, const std::uint8_t* header) {
    // The size comes first because a shorter file cannot fill the header, and the tests below read
    // header bytes.
    if (fileSize < firmware::kHeaderSize) {
        return "it has " + std::to_string(fileSize) + " bytes, fewer than the 128-byte header";
    }
    if (!firmware::BeginsWithHeader({header, firmware::kHeaderSize})) {
        return "header bytes 1-4 are \"" +
               Printable(header + firmware::kSignatureOffset, firmware::kSignature.size()) +
               "\", not \"" + std::string(firmware::kSignature) + "\"";
    }
    // The length field means something only once the signature has matched, hence its place after
    // that test. A header announcing 1000 data bytes calls for a file of 1128; one of 1100 bytes
    // is reported with all three numbers.
    const std::uint32_t announced = firmware::AnnouncedDataLength(header);
    const std::uint64_t expected = firmware::kHeaderSize + announced;
    if (fileSize != expected) {
        return "its header announces " + std::to_string(announced) +
               " data bytes, so the file must have " + std::to_string(expected) +
               " bytes, but it has " + std::to_string(fileSize);
    }
    // Here the size equals the announced length plus the header. That can still reach 4 GiB,
    // because the length field alone goes up to 4294967295: 4294967168 data bytes and 128 header
    // bytes make exactly 4 GiB.
    return "it is 4 GiB or larger";
}

}  // namespace

std::optional<FirmwareFacts> FirmwareFileCheck::Check(std::size_t line, const std::string& name,
                                                      const std::string& path) {
    const std::string found = platform::FindPackageFile(path);
    std::error_code error;
    // With the error_code overload a failing lookup does not throw but counts as a missing file.
    // This path returns before m_checked is touched, so each condition that names a missing file
    // gets its own finding.
    if (!std::filesystem::exists(found, error)) {
        m_context.Report(Severity::Error, Code::MissingFirmware, line,
                         "firmware file " + Quoted(name) + " is not in the package (looked for " +
                             m_context.Relative(path) +
                             ", also without regard to letter case): " + kNotUpdated);
        return std::nullopt;
    }
    // The key is the path as found, so two spellings that lead to one file share an entry. The
    // stored value may be nullopt for a refused file; the caller then learns of the refusal
    // without a second report.
    const auto known = m_checked.find(found);
    if (known != m_checked.end()) return known->second;
    const std::string fixes = m_context.NameFixes(name, found);
    if (!fixes.empty()) {
        m_context.Report(Severity::Note, Code::NameFixed, line,
                         "firmware file " + Quoted(name) + " is found as " +
                             m_context.Relative(found) + " (" + fixes +
                             "), as the updater finds it");
    }
    return m_checked[found] = Load(line, found);
}

std::optional<FirmwareFacts> FirmwareFileCheck::Load(std::size_t line, const std::string& found) {
    CUSBaccess access;
    const std::int32_t result = access.LoadFirmware(found);
    const std::string file = m_context.Relative(found);
    // kInvalidData means the file was read but its contents were refused, so the reason is worked
    // out from the size on disk and the header bytes that access still holds.
    if (result == status::kInvalidData) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(found, error);
        m_context.Report(Severity::Error, Code::InvalidFirmware, line,
                         "firmware file " + file + " is not one the updater accepts: " +
                             InvalidReason(size, access.FirmwareHeader().data()) + "; " +
                             kNotUpdated);
        return std::nullopt;
    }
    // The remaining failures are worded by strerror, so the result is taken as an errno value.
    if (result != status::kSuccess) {
        m_context.Report(Severity::Error, Code::UnreadableFirmware, line,
                         "firmware file " + file + " cannot be read: " + std::strerror(result) +
                             "; " + kNotUpdated);
        return std::nullopt;
    }
    const std::uint8_t minor = access.FirmwareHeader()[firmware::kMinorVersionOffset];
    // The file still loads, so this is a warning and the facts are returned as usual: 99 passes,
    // 100 is reported.
    if (minor > kHighestMinor) {
        m_context.Report(Severity::Warning, Code::MinorAbove99, line,
                         "firmware file " + file + ": header byte 11 (the minor version) is " +
                             std::to_string(minor) + ", above 99: the updater reads version " +
                             FormatVersionNumber(access.GetFirmwareVersion()));
    }
    CheckNestedHeader(line, file, access.FirmwareData());
    // The loader keeps header and data apart. Hashing them in this order gives the digest of the
    // whole file; the other order would give a different one.
    platform::Sha256 sha;
    sha.Update(access.FirmwareHeader());
    sha.Update(access.FirmwareData());
    return FirmwareFacts{file, access.GetFirmwareVersion(), access.FirmwareData().size(),
                         sha.HexDigest()};
}

// A firmware file packed from a firmware file: the printer would take the
// inner header for the first 128 bytes of its firmware.
void FirmwareFileCheck::CheckNestedHeader(std::size_t line, const std::string& file,
                                          std::span<const std::uint8_t> data) {
    // The version and length offsets below are read only after this test has found a header at the
    // start of the data.
    if (!firmware::BeginsWithHeader(data)) return;
    const std::uint16_t inner =
        HeaderVersionWord(data[firmware::kMajorVersionOffset], data[firmware::kMinorVersionOffset]);
    m_context.Report(Severity::Warning, Code::NestedHeader, line,
                     "firmware file " + file +
                         ": its data begins with a firmware header of its own (version " +
                         FormatVersionNumber(inner) + ", " +
                         std::to_string(firmware::AnnouncedDataLength(data.data())) +
                         " data bytes), which the printer would receive as firmware; pack the "
                         "raw image instead of a firmware file");
}

}  // namespace packagetool
