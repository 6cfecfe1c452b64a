// SPDX-License-Identifier: MIT
// usbrefirm-tool pack --version X.YZ [--force] (IMAGE | --pattern BYTES) OUT

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "config/MessageFormat.h"
#include "platform/StatusCodes.h"
#include "printer/CUSBaccess.h"
#include "printer/FirmwareHeader.h"
#include "tools/packagetool/FirmwareFileWriter.h"
#include "tools/packagetool/ToolCommands.h"
#include "tools/packagetool/VersionText.h"

namespace packagetool {
namespace {

// Turns an image, or generated pattern data, into a firmware file and reports its length and
// digest. RunPack first has ArgumentError check the arguments; that must come first, because the
// later steps use the parsed version and pattern length without testing them again. Write then
// picks the data source and produces the file, and VerifyWithUpdater loads a file on disk once
// more. The helpers return the error as text, "" for success, so RunPack alone prints errors and
// chooses the exit status.
constexpr int kPacked = 0;
constexpr int kNotPacked = 1;

// The third field is the short letter, 0 for an option with only a long form; force takes no
// value, so it leaves the value kind at its default.
constexpr OptionSpec kOptions[] = {
    {"version", "version", 0, OptionValue::Required},
    {"pattern", "pattern", 0, OptionValue::Required},
    {"force", "force", 'f'},
};

constexpr const char* kHelp =
    "usage: usbrefirm-tool pack --version X.YZ [--force] IMAGE OUT\n"
    "       usbrefirm-tool pack --version X.YZ --pattern BYTES OUT\n"
    "\n"
    "Writes the firmware file OUT: the 128-byte header (signature \"!PGM\", the\n"
    "version, the data length) followed by the firmware image IMAGE, byte for byte.\n"
    "OUT is replaced only once it is complete, and is then loaded with the updater's\n"
    "own loader to confirm its version and length. OUT \"-\" writes the file to\n"
    "standard output instead. Then pack prints the file's length and SHA-256 (on\n"
    "standard error when the file went to standard output).\n"
    "  --version X.YZ    major version 0-255, a dot, two minor digits (1.05, 2.10)\n"
    "  --pattern BYTES   instead of IMAGE: that many bytes of a fixed test pattern\n"
    "  -f, --force       pack an IMAGE that already begins with a firmware header\n"
    "  -V                the tool's version (--version is the firmware's here)\n"
    "  --color[=WHEN]    auto, always or never\n"
    "Exit status: 0 written, 1 not written (an IMAGE that is a firmware file\n"
    "already, without --force, is not written), 64 wrong arguments.\n";

// Takes decimal digits only. strtoull alone would skip leading spaces, accept a minus sign and
// stop quietly at the "k" of "4k". length is written only on success.
bool ParsePatternLength(const std::string& text, std::size_t& length) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoull reports overflow through errno but does not clear it on success, so an older error
    // left there would make a good number look bad.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    // The limit is tested on the wide value, before the cast to size_t could shorten it.
    if (errno != 0 || value > firmware::kMaxDataLength) return false;
    length = static_cast<std::size_t>(value);
    return true;
}

// Loads the written file with the updater's own loader, so what pack reports
// is what the updater will see.
std::string VerifyWithUpdater(const std::string& path, std::uint16_t expectedVersion) {
    CUSBaccess access;
    // Loading goes by path, so this works only for a file on disk and not for standard output.
    const std::int32_t result = access.LoadFirmware(path);
    if (result != status::kSuccess) {
        return "the updater does not load the written file " + path + " (status " +
               std::to_string(result) + ")";
    }
    if (access.GetFirmwareVersion() != expectedVersion) {
        return "the updater reads version " + FormatVersionNumber(access.GetFirmwareVersion()) +
               " from " + path;
    }
    return {};
}

// An IMAGE that is a firmware file already: packing it again would send its
// header to the printer as the first 128 bytes of the firmware. "" when it is
// not one (or cannot be read: writing it then says why).
std::string ExistingHeader(const std::string& imagePath) {
    std::ifstream image(imagePath, std::ios::binary);
    std::vector<std::uint8_t> header(firmware::kHeaderSize);
    image.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
    // A file shorter than the header, or one that did not open, leaves gcount below the buffer
    // size. Cutting the buffer to that count keeps its zero filling from being tested as file
    // content.
    header.resize(static_cast<std::size_t>(image.gcount()));
    if (!firmware::BeginsWithHeader(header)) return {};
    // Indexing the version bytes relies on BeginsWithHeader having refused a buffer too short to
    // hold them.
    return imagePath + " already begins with a firmware header (version " +
           FormatVersionNumber(HeaderVersionWord(header[firmware::kMajorVersionOffset],
                                                 header[firmware::kMinorVersionOffset])) +
           ", " + std::to_string(firmware::AnnouncedDataLength(header.data())) +
           " data bytes): the printer would receive that header as firmware";
}

// OUT is the last operand in both forms. With --pattern it is the only one, so files.front() may
// be taken as IMAGE only in the branch without that option.
std::string Write(const ParsedOptions& options, const tools::FirmwareFields& fields,
                  const ToolOutput& output, WrittenFile& written) {
    const std::vector<std::string>& files = options.Operands();
    const std::string& outputPath = files.back();
    if (!options.Has("pattern")) {
        const std::string existing = ExistingHeader(files.front());
        if (!existing.empty() && !options.Has("force")) {
            return existing + "; give the raw image, or --force to pack it anyway";
        }
        // A header found here means --force was given, as the return above took the other case;
        // the user still gets a warning.
        if (!existing.empty()) output.Warning(existing + "; packed anyway (--force)");
        return WriteFirmwareFromImage(files.front(), fields, outputPath, written);
    }
    std::size_t length = 0;
    // The result can be ignored: ArgumentError has already parsed the same text successfully, so
    // length is set.
    ParsePatternLength(options.Value("pattern"), length);
    return WriteFirmwareFromData(tools::PatternData(length), fields, outputPath, written);
}

// A usage error in the arguments; "" when they are complete.
std::string ArgumentError(const ParsedOptions& options) {
    // With --pattern the only operand is OUT; otherwise IMAGE and OUT are both needed.
    const std::size_t wanted = options.Has("pattern") ? 1 : 2;
    if (!options.Has("version") || options.Operands().size() != wanted) {
        return "give --version, then IMAGE and OUT (or --pattern BYTES and OUT)";
    }
    if (!ParseVersion(options.Value("version"))) {
        return "--version \"" + options.Value("version") +
               "\" is not X.YZ: a major version 0-255, a dot and two minor digits, "
               "e.g. 1.05 or 2.10";
    }
    std::size_t length = 0;
    // Only the validity counts here; the length is parsed again in Write, where it is used.
    if (options.Has("pattern") && !ParsePatternLength(options.Value("pattern"), length)) {
        return "--pattern needs a number of bytes below 4 GiB";
    }
    return {};
}

int RunPack(const ParsedOptions& options, const ToolOutput& output) {
    const std::string usage = ArgumentError(options);
    if (!usage.empty()) {
        output.Error("pack: " + usage);
        output.Err() << "See usbrefirm-tool pack --help.\n";
        return kExitUsage;
    }
    // back() needs at least one operand, which ArgumentError has made sure of.
    const std::string& outputPath = options.Operands().back();
    const bool toStandardOutput = outputPath == kStandardOutput;
    // Tested before anything is written, so that no binary data reaches a terminal.
    if (toStandardOutput && isatty(STDOUT_FILENO) == 1) {
        output.Error(
            "pack: OUT is \"-\" but standard output is a terminal: redirect it to a "
            "file or a pipe");
        return kNotPacked;
    }
    // The dereference is valid only because ArgumentError returned an error for a version that
    // does not parse.
    const HeaderVersion version = *ParseVersion(options.Value("version"));
    tools::FirmwareFields fields;
    fields.major = version.major;
    fields.minor = version.minor;
    WrittenFile written;
    std::string error = Write(options, fields, output, written);
    const std::uint16_t word = HeaderVersionWord(version.major, version.minor);
    // Standard output cannot be read back, so only a named file is verified. A failed write skips
    // this step too and keeps its own error message.
    if (error.empty() && !toStandardOutput) error = VerifyWithUpdater(outputPath, word);
    if (!error.empty()) {
        output.Error("pack: " + error);
        return kNotPacked;
    }
    // When the firmware itself went to standard output, the summary must go elsewhere or it would
    // end up behind the firmware data.
    std::ostream& summary = toStandardOutput ? output.Err() : output.Out();
    // written.length includes the header, so 1000 bytes of image are shown as 1000 data bytes and
    // 1128 bytes in all.
    summary << (toStandardOutput ? "standard output" : outputPath) << ": firmware "
            << FormatVersionNumber(word) << ", " << written.length - firmware::kHeaderSize
            << " data bytes, " << written.length << " bytes, SHA-256 " << written.sha256 << '\n';
    return kPacked;
}

}  // namespace

// The 1 and 2 match the operand counts of the two forms; ArgumentError decides which one the given
// options call for.
const Command kPackCommand{
    "pack", "write a firmware file from an image and a version", kHelp, kOptions, 1, 2, RunPack,
};

}  // namespace packagetool
