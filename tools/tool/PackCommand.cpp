// SPDX-License-Identifier: MIT
// usbrefirm-tool pack --version X.YZ (IMAGE | --pattern BYTES) OUT

#include <cerrno>
#include <cstring>

#include "platform/StatusCodes.h"
#include "printer/CUSBaccess.h"
#include "tools/tool/FirmwareFileWriter.h"
#include "tools/tool/ToolCommands.h"
#include "tools/tool/VersionText.h"

namespace tool {
namespace {

// Packs a firmware image or a generated test pattern into a firmware file with a version header.
// RunPack checks options and version first, then has the file written and loads the result through
// the updater's loader. The version is compared with the one requested, and the data length
// printed is the one that was loaded back. Wrong arguments return the usage status; a failure to
// write or verify returns kNotPacked.
constexpr int kPacked = 0;
constexpr int kNotPacked = 1;

struct PackOptions {
    std::string version;
    std::string pattern;             // data length of a test pattern instead of an image
    std::vector<std::string> files;  // IMAGE and OUT, or OUT alone with --pattern
};

bool ParsePackOptions(const Arguments& arguments, PackOptions& options, std::string& error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An option in last place has no value; it then fails both option tests and is refused
        // below as an unexpected argument.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--version" && hasValue) {
            // Stepping i consumes the value, whatever it looks like. If the option is repeated,
            // the last value counts.
            options.version = arguments[++i];
        } else if (argument == "--pattern" && hasValue) {
            options.pattern = arguments[++i];
        } else if (argument.starts_with("-") && argument != "-") {
            error = "unexpected argument '" + argument + "'";
            return false;
        } else {
            // A lone "-" lands here as well and is treated as a file name.
            options.files.push_back(argument);
        }
    }
    // The image form needs IMAGE and OUT, the pattern form only OUT. RunPack relies on this count
    // when it takes the first and last file.
    const std::size_t wanted = options.pattern.empty() ? 2 : 1;
    if (options.version.empty() || options.files.size() != wanted) {
        error = "give --version, then IMAGE and OUT (or --pattern BYTES and OUT)";
        return false;
    }
    return true;
}

bool ParsePatternLength(const std::string& text, std::size_t& length) {
    // strtoull would accept leading blanks and a sign, and would turn "-1" into a huge number, so
    // anything but digits is refused first.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoull reports overflow only through errno and never clears it, so an old value would look
    // like a failure. A length of 0 is accepted.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || value > tools::kMaxFirmwareDataLength) return false;
    length = static_cast<std::size_t>(value);
    return true;
}

// Loads the written file with the updater's own loader, so what pack reports
// is what the updater will see.
std::string VerifyWithUpdater(const std::string& path, std::uint16_t expectedVersion,
                              std::uint64_t& dataLength) {
    // dataLength is set only on success. It is the size the loader holds, not the one asked for,
    // so the final message shows what was really read.
    CUSBaccess access;
    const std::int32_t result = access.LoadFirmware(path);
    if (result != status::kSuccess) {
        return "the updater does not load the written file " + path + " (status " +
               std::to_string(result) + ")";
    }
    if (access.GetFirmwareVersion() != expectedVersion) {
        return "the updater reads version " + VersionText(access.GetFirmwareVersion()) + " from " +
               path;
    }
    dataLength = access.FirmwareData().size();
    return {};
}

}  // namespace

const char* PackHelp() {
    return "usage: usbrefirm-tool pack --version X.YZ IMAGE OUT\n"
           "       usbrefirm-tool pack --version X.YZ --pattern BYTES OUT\n"
           "\n"
           "Writes the firmware file OUT: the 128-byte header (signature \"!PGM\", the\n"
           "version, the data length) followed by the firmware image IMAGE, byte for byte.\n"
           "OUT is replaced only once it is complete, and is then loaded with the updater's\n"
           "own loader to confirm its version and length.\n"
           "  --version X.YZ    major version 0-255, a dot, two minor digits (1.05, 2.10)\n"
           "  --pattern BYTES   instead of IMAGE: that many bytes of a fixed test pattern\n"
           "Exit status: 0 written, 1 not written.\n";
}

int RunPack(const Arguments& arguments, const ToolOutput& output) {
    PackOptions options;
    std::string error;
    if (!ParsePackOptions(arguments, options, error)) {
        output.Error("pack: " + error + "\n" + PackHelp());
        return kExitUsage;
    }
    // The version is parsed before any writing, so a mistyped one leaves an existing OUT
    // untouched.
    const std::optional<HeaderVersion> version = ParseVersion(options.version);
    if (!version) {
        output.Error("pack: --version \"" + options.version +
                     "\" is not X.YZ: a major version 0-255, a dot and two minor digits, "
                     "e.g. 1.05 or 2.10");
        return kExitUsage;
    }
    tools::FirmwareFields fields;
    fields.major = version->major;
    fields.minor = version->minor;
    // OUT is last in both forms; with an image there are exactly two files, so front() below is
    // IMAGE.
    const std::string& outputPath = options.files.back();
    if (options.pattern.empty()) {
        error = WriteFirmwareFromImage(options.files.front(), fields, outputPath);
    } else {
        std::size_t length = 0;
        // A bad length is a mistake in the arguments and returns the usage status, unlike a failed
        // write.
        if (!ParsePatternLength(options.pattern, length)) {
            output.Error("pack: --pattern needs a number of bytes below 4 GiB");
            return kExitUsage;
        }
        error = WriteFirmwareFromData(tools::PatternData(length), fields, outputPath);
    }
    // The loader's version word has the major version in the high byte and the minor as two
    // decimal digits in the low byte. Version 2.10 gives 0x0210, though the minor field passed to
    // the header is the plain number 10.
    const auto word = static_cast<std::uint16_t>((version->major << 8) |
                                                 CUSBaccess::DecimalToBcd(version->minor));
    std::uint64_t dataLength = 0;
    // Loading the file back makes sense only after a successful write; otherwise the first error
    // would be lost.
    if (error.empty()) error = VerifyWithUpdater(outputPath, word, dataLength);
    if (!error.empty()) {
        output.Error("pack: " + error);
        return kNotPacked;
    }
    output.Out() << outputPath << ": firmware " << VersionText(word) << ", " << dataLength
                 << " data bytes\n";
    return kPacked;
}

}  // namespace tool
