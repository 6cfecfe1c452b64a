// SPDX-License-Identifier: MIT
#pragma once
// The --json output of usbrefirm-tool: one JSON document on standard output,
// valid whatever bytes the package's file names, texts or the printers'
// serial numbers hold.

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <string_view>

namespace packagetool {

// Objects keep their members in the order they were set: "format" first.
using Json = nlohmann::ordered_json;

// The "format" of every document; it grows when a change could break a
// script that reads an older one.
constexpr int kJsonFormat = 1;

// Sets object[key] to text. Text that is not valid UTF-8 (a folder name from an
// archive unpacked from a Japanese Windows system, say) is given with every
// byte that starts no valid UTF-8 character as the character of that number
// (byte 0x83 as U+0083), and object[key + "Bytes"] then holds the text's exact
// bytes as lower-case hexadecimal digits.
void PutText(Json& object, const std::string& key, std::string_view text);
// PutText, or null when text is empty.
void PutTextOrNull(Json& object, const std::string& key, std::string_view text);

// The document on one line, in ASCII: every other character as a \uXXXX escape.
void PrintJson(const Json& document, std::ostream& out);

}  // namespace packagetool
