// SPDX-License-Identifier: MIT
#include "tools/tool/FirmwareFileWriter.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace tool {
namespace {

// Writes a firmware file from an image on disk or from bytes in memory. Both public functions set
// the header's data length and hand WriteReplacing a callback that produces the content.
// WriteReplacing owns the temporary file, runs the callback on it and renames it over the output
// only if everything succeeded. Errors travel as text, with an empty string for success.
constexpr std::size_t kCopyBlock = 1 << 16;
constexpr mode_t kFileMode = 0666;

// Takes the cause from errno as it stands at the call, so nothing that may change errno belongs
// between the failure and this.
std::string SystemError(const std::string& what, const std::string& path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

// Writes through fill into a temporary file in the output's folder and moves
// it over the output; a failure leaves no partial file behind.
std::string WriteReplacing(const std::string& outputPath,
                           const std::function<std::string(std::ofstream&)>& fill) {
    // The temporary file shares the output's folder because rename cannot move a file to another
    // file system.
    std::filesystem::path folder = std::filesystem::path(outputPath).parent_path();
    // A bare file name has an empty parent path; "." gives the error message a folder to name.
    if (folder.empty()) folder = ".";
    std::string temporary = (folder / ".usbrefirm-pack-XXXXXX").string();
    // mkstemp replaces the six X characters in place, so from here on temporary holds the real
    // name.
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
        failure = fill(out);
        // Closing flushes the buffer, so a full disk may show only now; the stream is tested after
        // it. A reason given by fill takes precedence.
        out.close();
        if (failure.empty() && !out) failure = SystemError("write", temporary);
    }
    // The rename replaces an existing output in one step, so a reader sees the old file or the
    // complete new one.
    if (failure.empty() && std::rename(temporary.c_str(), outputPath.c_str()) != 0) {
        failure = SystemError("write", outputPath);
    }
    if (!failure.empty()) std::remove(temporary.c_str());
    return failure;
}

void WriteBytes(std::ofstream& out, const std::vector<std::uint8_t>& bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::string WriteFirmwareFromImage(const std::string& imagePath, tools::FirmwareFields fields,
                                   const std::string& outputPath) {
    std::ifstream image(imagePath, std::ios::binary);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(imagePath, error);
    if (!image || error) return SystemError("read", imagePath);
    if (!std::filesystem::is_regular_file(imagePath, error)) {
        return imagePath + " is not a regular file";
    }
    if (size > tools::kMaxFirmwareDataLength) {
        return imagePath + " is too large: a firmware file must stay below 4 GiB";
    }
    // The limit checked above makes the narrowing to 32 bits lossless.
    fields.dataLength = static_cast<std::uint32_t>(size);
    return WriteReplacing(outputPath, [&](std::ofstream& out) -> std::string {
        WriteBytes(out, tools::BuildFirmwareHeader(fields));
        std::vector<char> block(kCopyBlock);
        std::uintmax_t copied = 0;
        // The last read usually comes up short and fails, yet gcount still tells how many bytes
        // arrived. An image of 100000 bytes is copied as 65536, then 34464, and the loop ends on a
        // count of 0.
        while (image.read(block.data(), static_cast<std::streamsize>(block.size())) ||
               image.gcount() > 0) {
            out.write(block.data(), image.gcount());
            copied += static_cast<std::uintmax_t>(image.gcount());
        }
        // The header already announced the length: a file that changed meanwhile is refused.
        if (copied != size) return imagePath + " changed while it was read";
        return {};
    });
}

std::string WriteFirmwareFromData(const std::vector<std::uint8_t>& data,
                                  tools::FirmwareFields fields, const std::string& outputPath) {
    // The size must fit 32 bits; the pack command bounds the pattern length before it gets here.
    fields.dataLength = static_cast<std::uint32_t>(data.size());
    return WriteReplacing(outputPath, [&](std::ofstream& out) -> std::string {
        WriteBytes(out, tools::BuildFirmwareImage(fields, data));
        return {};
    });
}

}  // namespace tool
