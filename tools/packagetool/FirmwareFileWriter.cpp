// SPDX-License-Identifier: MIT
#include "tools/packagetool/FirmwareFileWriter.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "platform/Sha256.h"

namespace packagetool {
namespace {

// Writes a firmware file and reports its length and SHA-256. Each public function wraps its source
// in a Fill, and Write passes that to the temporary-file route or to standard output. The Fill
// pushes header and data through a FirmwareSink, which hashes and counts them on the way. Failures
// travel back as text, and an empty text means success.
constexpr std::size_t kCopyBlock = 1 << 16;
constexpr mode_t kFileMode = 0666;

// Reads errno when called, so nothing that may change errno should come between the failing call
// and this one.
std::string SystemError(const std::string& what, const std::string& path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

// The bytes of the file on their way out, counted and hashed.
class FirmwareSink {
public:
    explicit FirmwareSink(std::ostream& out) : m_out(out) {}
    // Hash and length advance whether or not the stream took the bytes; the callers test the
    // stream once the fill is done.
    void Write(const std::uint8_t* bytes, std::size_t size) {
        m_out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        m_sha.Update({bytes, size});
        m_length += size;
    }
    void Write(const std::vector<std::uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
    WrittenFile Written() const { return {m_length, m_sha.HexDigest()}; }

private:
    std::ostream& m_out;
    platform::Sha256 m_sha;
    std::uint64_t m_length = 0;
};

using Fill = std::function<std::string(FirmwareSink&)>;

// Writes through fill into a temporary file in the output's folder and moves
// it over the output; a failure leaves no partial file behind.
std::string WriteReplacing(const std::string& outputPath, const Fill& fill, WrittenFile& written) {
    std::filesystem::path folder = std::filesystem::path(outputPath).parent_path();
    // A bare name such as out.bin has no parent path. The temporary file must share the output's
    // folder because rename cannot cross file systems.
    if (folder.empty()) folder = ".";
    std::string temporary = (folder / ".usbrefirm-pack-XXXXXX").string();
    // mkstemp replaces the XXXXXX in the string itself, so temporary holds the real name from here
    // on.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return SystemError("create a file in", folder.string());
    // mkstemp makes the file private; a firmware file gets the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, kFileMode & ~mask);
    close(fd);
    std::string failure;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        FirmwareSink sink(out);
        failure = fill(sink);
        // Closing flushes the last buffered bytes, so a full disk shows in the stream state tested
        // next. A failure told by fill is kept, being the earlier cause.
        out.close();
        if (failure.empty() && !out) failure = SystemError("write", temporary);
        written = sink.Written();
    }
    if (failure.empty() && std::rename(temporary.c_str(), outputPath.c_str()) != 0) {
        failure = SystemError("write", outputPath);
    }
    // The message is already built, so remove may change errno without spoiling it.
    if (!failure.empty()) std::remove(temporary.c_str());
    return failure;
}

std::string WriteToStandardOutput(const Fill& fill, WrittenFile& written) {
    FirmwareSink sink(std::cout);
    std::string failure = fill(sink);
    // Flushed before the test for the same reason as the close above. Bytes already sent cannot be
    // taken back, so a failure here may leave partial output.
    std::cout.flush();
    if (failure.empty() && !std::cout) failure = SystemError("write", "to standard output");
    written = sink.Written();
    return failure;
}

std::string Write(const std::string& outputPath, const Fill& fill, WrittenFile& written) {
    if (outputPath == kStandardOutput) return WriteToStandardOutput(fill, written);
    return WriteReplacing(outputPath, fill, written);
}

}  // namespace

std::string WriteFirmwareFromImage(const std::string& imagePath, tools::FirmwareFields fields,
                                   const std::string& outputPath, WrittenFile& written) {
    std::ifstream image(imagePath, std::ios::binary);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(imagePath, error);
    if (!image || error) return SystemError("read", imagePath);
    if (!std::filesystem::is_regular_file(imagePath, error)) {
        return imagePath + " is not a regular file";
    }
    // Tested before the cast below, which would otherwise cut a larger size down to 32 bits.
    if (size > firmware::kMaxDataLength) {
        return imagePath + " is too large: a firmware file must stay below 4 GiB";
    }
    fields.dataLength = static_cast<std::uint32_t>(size);
    const Fill fill = [&](FirmwareSink& sink) -> std::string {
        sink.Write(tools::BuildFirmwareHeader(fields));
        std::vector<char> block(kCopyBlock);
        std::uintmax_t copied = 0;
        // The last read usually comes up short and fails, yet its bytes still count. An image of
        // 100000 bytes gives 65536, then 34464 with the stream failed, then 0, which ends the
        // loop.
        while (image.read(block.data(), static_cast<std::streamsize>(block.size())) ||
               image.gcount() > 0) {
            const auto count = static_cast<std::size_t>(image.gcount());
            sink.Write(reinterpret_cast<const std::uint8_t*>(block.data()), count);
            copied += count;
        }
        // The header already announced the length: a file that changed meanwhile is refused.
        if (copied != size) return imagePath + " changed while it was read";
        return {};
    };
    return Write(outputPath, fill, written);
}

std::string WriteFirmwareFromData(const std::vector<std::uint8_t>& data,
                                  tools::FirmwareFields fields, const std::string& outputPath,
                                  WrittenFile& written) {
    fields.dataLength = static_cast<std::uint32_t>(data.size());
    // Captures by reference, which holds because Write runs the fill before this function returns.
    const Fill fill = [&](FirmwareSink& sink) -> std::string {
        sink.Write(tools::BuildFirmwareImage(fields, data));
        return {};
    };
    return Write(outputPath, fill, written);
}

}  // namespace packagetool
