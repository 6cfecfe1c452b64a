// SPDX-License-Identifier: MIT
#pragma once
// Status codes of printer and firmware operations: 0 success, otherwise a
// system error number. The lowest layer that returns them owns them; the
// configuration's tables of numbers include this header.

#include <cstdint>

namespace status {
// Status codes: 0 success, otherwise a system error number. These are the
// program's own; every other nonzero value is an errno passed on unchanged.
constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kBadEnvironment = 10;       // system too old for printer discovery
constexpr std::int32_t kInvalidData = 13;          // not a valid firmware image
constexpr std::int32_t kWriteFault = 29;           // a write took fewer bytes than given
constexpr std::int32_t kReadFault = 30;            // a reply was shorter than expected
constexpr std::int32_t kInvalidParameter = 87;     // empty match text, driver name or file name
constexpr std::int32_t kNoMemory = 112;            // no memory for a buffer
constexpr std::int32_t kOpenFailed = 114;          // the printer's device file could not be opened
constexpr std::int32_t kInsufficientBuffer = 122;  // name buffer too small (grown, never returned)
}  // namespace status
