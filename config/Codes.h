// SPDX-License-Identifier: MIT
#pragma once
// The three families of numbers the updater speaks in: status codes of printer
// and firmware operations, run results (the exit status of the runs without a
// visible window) and message numbers (keys of the [ERRSCRIPT] texts).

#include <cstdint>
#include <span>

#include "platform/StatusCodes.h"

namespace runresult {
// Outcome of the silent and hidden-window runs, and so the process exit status.
constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kNoPrinter = 1;
constexpr std::int32_t kVersionOutside = 2;
constexpr std::int32_t kSearchOrFirmwareFailed = 3;
constexpr std::int32_t kCommunicationFailed = 4;
constexpr std::int32_t kCancelled = 10;

// The result of several printers each updated on its own (usbrefirm-tool
// update): 0 when every one succeeded; else the gravest failure class
// present, communication (4) before version outside every condition (2),
// firmware file (3) and file choice (10).
constexpr std::int32_t Gravest(std::span<const std::int32_t> results) {
    for (const std::int32_t grave :
         {kCommunicationFailed, kVersionOutside, kSearchOrFirmwareFailed, kCancelled}) {
        for (const std::int32_t result : results) {
            if (result == grave) return result;
        }
    }
    return kSuccess;
}
}  // namespace runresult

namespace exitstatus {
// An option the program does not know (sysexits EX_USAGE); nothing was run.
constexpr int kUsage = 64;
// A window mode started where no display can show it (sysexits EX_UNAVAILABLE).
constexpr int kNoDisplay = 69;
// A window run ended early because its display went away or its main window
// was destroyed from outside (sysexits EX_TEMPFAIL). A firmware transfer under
// way was let finish first; standard error says how it ended.
constexpr int kDisplayLost = 75;
}  // namespace exitstatus

namespace msg {
// Message numbers: the text is ERR<n>_JP or ERR<n>_EN of [ERRSCRIPT].
// 7, 16 and 17 are not used.
constexpr std::int32_t kSearchOrLoadFailed = 1;
constexpr std::int32_t kNoPrinter = 2;
constexpr std::int32_t kSeveralPrinters = 3;
constexpr std::int32_t kStatusFailed = 4;
constexpr std::int32_t kNotReady = 5;
constexpr std::int32_t kIdentityFailed = 6;
constexpr std::int32_t kNoConditionOrHeaderFailed = 8;
constexpr std::int32_t kTransferring = 9;  // format, argument: version text
constexpr std::int32_t kDataFailed = 10;
constexpr std::int32_t kUpdated = 11;  // format, argument: version text
constexpr std::int32_t kCompleted = 12;
constexpr std::int32_t kCancelled = 13;
constexpr std::int32_t kPrinterCount = 14;  // format, argument: decimal count
constexpr std::int32_t kNoneUpdated = 15;
constexpr std::int32_t kClosingLine = 18;
constexpr std::int32_t kFileChoiceCaption = 19;
constexpr std::int32_t kConfirmFile = 20;  // format, argument: file name
constexpr std::int32_t kRestarting = 21;
constexpr std::int32_t kFileChosenDone = 22;
}  // namespace msg
