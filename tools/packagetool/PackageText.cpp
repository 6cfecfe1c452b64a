// SPDX-License-Identifier: MIT
#include "tools/packagetool/PackageText.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/TextDecoding.h"

namespace packagetool {
namespace {

// Reads package text files as raw bytes, names the encoding the updater picks for them and finds
// where decoding lost something. EncodingNote compares EncodingFor's answers for the two
// languages; HasReplacement and ReplacementLine instead expect text already decoded to UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool Japanese(Language language) { return language == Language::Japanese; }

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string EncodingFor(const std::string& bytes, Language language) {
    return platform::PackageEncodingName(
        platform::DetectPackageEncoding(bytes, Japanese(language)));
}

std::string EncodingNote(const std::string& bytes) {
    const std::string japanese = EncodingFor(bytes, Language::Japanese);
    const std::string other = EncodingFor(bytes, Language::Other);
    // The same name for both languages means the choice does not depend on the system, so one name
    // is enough.
    if (japanese == other) return "read as " + japanese;
    return "not UTF-8: read as " + japanese + " on Japanese systems and as " + other +
           " on other systems";
}

bool HasReplacement(const std::string& decoded) {
    return decoded.find(kReplacement) != std::string::npos;
}

std::size_t ReplacementLine(const std::string& decoded) {
    const std::size_t at = decoded.find(kReplacement);
    if (at == std::string::npos) return 0;
    return 1 + static_cast<std::size_t>(std::count(decoded.begin(), decoded.begin() + at, '\n'));
}

const char* SystemsOf(Language language) {
    return Japanese(language) ? "Japanese systems" : "other systems";
}

}  // namespace packagetool
