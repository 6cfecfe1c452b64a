// SPDX-License-Identifier: MIT
#include "tools/tool/FirmwareFileCheck.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/FilePaths.h"
#include "platform/StatusCodes.h"
#include "printer/CUSBaccess.h"
#include "tools/FirmwareBuilder.h"
#include "tools/tool/VersionText.h"

namespace tool {
namespace {

// Resolves a firmware file named by a package to the file on disk, loads it with the updater's
// loader and turns what goes wrong into reports tied to a configuration line. Check finds the
// file, consults the results kept in m_checked and calls Load for a path it has not seen. Load
// gives back the file's facts, or nothing after reporting an error. The anonymous helpers word the
// reason for a refusal from the header bytes that the loader read.
constexpr const char* kSignature = "!PGM";
constexpr std::size_t kSignatureSize = 4;
constexpr std::uint8_t kHighestMinor = 99;
// Shared ending of the errors after which no facts are returned.
constexpr const char* kNotUpdated =
    "printers that reach this condition are not updated "
    "(message 1, run result 3)";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Header bytes as text, each unprintable byte as \xNN.
std::string Printable(const std::uint8_t* bytes, std::size_t size) {
    // Bytes 0x20 to 0x7E stay as they are. Byte 0x1B becomes the four characters \x1B, which with
    // the terminator fit the buffer of 8.
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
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

std::uint32_t AnnouncedLength(const std::uint8_t* header) {
    // The length is stored with its most significant byte first: final bytes 01 02 add 0x0102,
    // which is 258.
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < tools::kDataLengthBytes; ++i) {
        length = (length << 8) | header[tools::kDataLengthOffset + i];
    }
    return length;
}

// Why LoadFirmware refused the file, from the header bytes it read.
std::string InvalidReason(std::uint64_t fileSize, const std::uint8_t* header) {
    // The tests run from the outside in: only a file with a whole header has a signature to
    // compare, and only a signed header has a length worth quoting.
    if (fileSize < tools::kFirmwareHeaderSize) {
        return "it has " + std::to_string(fileSize) + " bytes, fewer than the 128-byte header";
    }
    if (std::memcmp(header + tools::kSignatureOffset, kSignature, kSignatureSize) != 0) {
        return "header bytes 1-4 are \"" +
               Printable(header + tools::kSignatureOffset, kSignatureSize) + "\", not \"!PGM\"";
    }
    // A header that announces 1000 data bytes calls for a file of exactly 1128 bytes, so both a
    // truncated file and one with trailing bytes are explained here.
    const std::uint64_t expected = tools::kFirmwareHeaderSize + AnnouncedLength(header);
    if (fileSize != expected) {
        return "its header announces " + std::to_string(AnnouncedLength(header)) +
               " data bytes, so the file must have " + std::to_string(expected) +
               " bytes, but it has " + std::to_string(fileSize);
    }
    // Reached by elimination, when header size, signature and announced length all agree. A new
    // ground for refusal in the loader needs its own test above, or it would be described as this
    // one.
    return "it is 4 GiB or larger";
}

}  // namespace

std::optional<FirmwareFacts> FirmwareFileCheck::Check(std::size_t line, const std::string& name,
                                                      const std::string& path) {
    const std::string found = platform::FindPackageFile(path);
    std::error_code error;
    // The error_code overload does not throw, so a path that cannot be examined is reported like
    // an absent file.
    if (!std::filesystem::exists(found, error)) {
        m_context.Report(Severity::Error, line,
                         "firmware file " + Quoted(name) + " is not in the package (looked for " +
                             m_context.Relative(path) +
                             ", also without regard to letter case): " + kNotUpdated);
        return std::nullopt;
    }
    // The key is the path found on disk, so two spellings of one file share a result. Failures are
    // kept too, which means a bad file is reported once, at the first line that names it, while an
    // absent file is reported at each line.
    const auto known = m_checked.find(found);
    if (known != m_checked.end()) return known->second;
    const std::string fixes = m_context.NameFixes(name, found);
    if (!fixes.empty()) {
        m_context.Report(Severity::Note, line,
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
    // This status means the file was read but refused, so the header explains it. Other failures
    // are worded from the code itself, as a system error number.
    if (result == status::kInvalidData) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(found, error);
        m_context.Report(Severity::Error, line,
                         "firmware file " + file + " is not one the updater accepts: " +
                             InvalidReason(size, access.FirmwareHeader().data()) + "; " +
                             kNotUpdated);
        return std::nullopt;
    }
    if (result != status::kSuccess) {
        m_context.Report(Severity::Error, line,
                         "firmware file " + file + " cannot be read: " + std::strerror(result) +
                             "; " + kNotUpdated);
        return std::nullopt;
    }
    // The header holds the minor version as a plain number, and two decimal digits end at 99. A
    // larger value only brings a warning showing the version the updater derives; the facts are
    // still returned.
    const std::uint8_t minor = access.FirmwareHeader()[tools::kMinorVersionOffset];
    if (minor > kHighestMinor) {
        m_context.Report(Severity::Warning, line,
                         "firmware file " + file + ": header byte 11 (the minor version) is " +
                             std::to_string(minor) + ", above 99: the updater reads version " +
                             VersionText(access.GetFirmwareVersion()));
    }
    return FirmwareFacts{file, access.GetFirmwareVersion(), access.FirmwareData().size()};
}

}  // namespace tool
