// usbrefirm-mkfirmware: writes a firmware image from its header fields, for
// package makers who want to try a package before the real firmware exists.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/FirmwareBuilder.h"

namespace {

// Turns command-line options into one image file in a single pass through main: options are
// collected, checked, the data is loaded or generated in memory, and the header and data are
// written together. The output is opened only after the options and input pass their checks, so a
// failure before then leaves an existing file untouched. Errors go through Fail to stderr with
// exit status 2, while requested help goes to stdout with status 0.
void PrintUsage(FILE* out) {
    std::fputs(
        "usage: usbrefirm-mkfirmware --version MAJOR.MINOR (--data FILE | --size BYTES) -o OUTPUT\n"
        "\n"
        "Writes a firmware image: a 128-byte header (signature \"!PGM\", the version,\n"
        "the data length) followed by the data.\n"
        "  --version MAJOR.MINOR  e.g. 1.10: major 0-255, minor 0-99\n"
        "  --data FILE            the firmware data to wrap\n"
        "  --size BYTES           instead of --data: that many bytes of a test pattern\n"
        "  -o OUTPUT              the image file to write\n",
        out);
}

bool ParseVersion(const std::string& text, std::uint8_t& major, std::uint8_t& minor) {
    unsigned long m = 0;
    unsigned long n = 0;
    char dot = 0;
    char extra = 0;
    // The trailing %c catches leftovers: "1.10" fills three fields and passes, "1.10x" fills four
    // and "1" only one. An empty text, as when --version was not given, fails too.
    if (std::sscanf(text.c_str(), "%lu%c%lu%c", &m, &dot, &n, &extra) != 3 || dot != '.') {
        return false;
    }
    // Checked before the narrowing casts, which would turn 256 into 0.
    if (m > 255 || n > 99) return false;
    major = static_cast<std::uint8_t>(m);
    minor = static_cast<std::uint8_t>(n);
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "usbrefirm-mkfirmware: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string version, dataFile, output;
    // Negative means --size was not given, since 0 is a valid size.
    long long size = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        } else if (arg == "--version" && hasValue) {
            version = argv[++i];
        } else if (arg == "--data" && hasValue) {
            dataFile = argv[++i];
        } else if (arg == "--size" && hasValue) {
            size = std::strtoll(argv[++i], nullptr, 10);
        } else if (arg == "-o" && hasValue) {
            output = argv[++i];
        } else {
            PrintUsage(stderr);
            return Fail("unknown or incomplete option '" + arg + "'");
        }
    }
    std::uint8_t major = 0, minor = 0;
    if (!ParseVersion(version, major, minor)) {
        return Fail("--version needs MAJOR.MINOR with MAJOR 0-255 and MINOR 0-99, e.g. 1.10");
    }
    // The two tests are equal when both sources are missing or both are given, so either case is
    // refused.
    if (output.empty() || (dataFile.empty() == (size < 0))) {
        PrintUsage(stderr);
        return Fail("give -o OUTPUT and exactly one of --data FILE or --size BYTES");
    }
    // 0xFFFFFF7F plus the 128-byte header is 0xFFFFFFFF, one byte below 4 GiB.
    if (size > 0xFFFFFF7FLL) return Fail("the data must be shorter than 4 GiB - 128 bytes");
    std::vector<std::uint8_t> data;
    if (!dataFile.empty()) {
        std::ifstream in(dataFile, std::ios::binary);
        if (!in) return Fail("cannot read " + dataFile + ": " + std::strerror(errno));
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        // size cannot be negative here, as the source check above refused that without a data
        // file.
        data = tools::PatternData(static_cast<std::size_t>(size));
    }
    const auto image = tools::BuildFirmwareImage(major, minor, data);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    // Closing flushes the buffered bytes, so the test below also catches a late write failure, as
    // well as a failed open.
    out.close();
    if (!out) return Fail("cannot write " + output + ": " + std::strerror(errno));
    return 0;
}
