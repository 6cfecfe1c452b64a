// SPDX-License-Identifier: MIT
// Fuzz target: FormatMessageText with a format and an argument from the input
// (split at the first NUL byte), and FormatVersionText on its first two bytes.
// The result only ever holds the format's own bytes and at most one copy of
// the argument.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/MessageFormat.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string format = input.substr(0, split);
    const std::string argument =
        split == std::string::npos ? std::string() : input.substr(split + 1);
    const std::string text = FormatMessageText(format, argument);
    if (text.size() > format.size() + argument.size()) std::abort();
    if (format.find('%') == std::string::npos && text != format) std::abort();

    fuzz::ByteReader reader(data, size);
    const std::string version = FormatVersionText(reader.Word());
    if (version.rfind("Ver. ", 0) != 0) std::abort();
    return 0;
}
