// SPDX-License-Identifier: MIT
#pragma once
// The program's texts are UTF-8; the Windows API takes UTF-16.

#include <string>
#include <string_view>

namespace res {

// Bytes that are not UTF-8 become U+FFFD.
std::wstring ToWide(std::string_view utf8);
std::string ToUtf8(std::wstring_view wide);

}  // namespace res
