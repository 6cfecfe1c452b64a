// SPDX-License-Identifier: MIT
#pragma once
// JSON string literals for the tool's --json output.

#include <string>
#include <string_view>

namespace tool {

// text (UTF-8) as a quoted JSON string, control characters escaped.
std::string JsonQuote(std::string_view text);

}  // namespace tool
