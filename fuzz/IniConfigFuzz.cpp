// SPDX-License-Identifier: MIT
// Fuzz target: arbitrary bytes as Refirm.ini (CP932, broken UTF-8, UTF-16,
// anything) read through every CConfig getter. The first byte of the input
// chooses the locale and the message number to read, the rest is the file,
// parsed from memory by the reader the updater uses for the file on disk.
//
// The locale decides how a file that is not UTF-8 is decoded (CP932 on a
// Japanese system, Windows-1252 elsewhere) and which message keys are read
// (ERRn_JP or ERRn_EN), so both are fuzzed; but instead of parsing every
// input twice, one input byte picks one locale, which gives libFuzzer both
// for any file at the cost of one parse and keeps an input's run the same on
// replay. The file reader's cache (stamps, the settle rule) is not this
// target's: its unit tests cover it, and writing each input to disk held the
// target to a few dozen executions a second.

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "config/CConfig.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr std::uint8_t kJapaneseFlag = 0x01;
constexpr std::int32_t kMessageCount = 24;

using Limits = std::numeric_limits<std::int32_t>;

// Condition indexes: the first ones, the last loaded one and the extremes.
// CONDITION_NUM may be any 32-bit number, the lowest included.
void ReadConditions(const CConfig& config) {
    const std::int32_t last = std::max(config.GetConditionCount(), Limits::min() + 1) - 1;
    for (const std::int32_t i : {0, 1, 2, last, -1, Limits::min(), Limits::max(), 1 << 30}) {
        static_cast<void>(config.GetConditionSection(i));
        static_cast<void>(config.GetFileCount(i));
        static_cast<void>(config.GetLowerVersion(i));
        static_cast<void>(config.GetUpperVersion(i));
        static_cast<void>(config.GetFirmwarePath(i));
        static_cast<void>(config.GetFirmwareList(i));
    }
}

void ReadEverything(CConfig& config, std::int32_t message) {
    static_cast<void>(config.Load());
    static_cast<void>(config.GetConditionCount());
    static_cast<void>(config.GetModel());
    static_cast<void>(config.ReadWaitSeconds());
    static_cast<void>(config.IsVersionCheckOn());
    ReadConditions(config);
    static_cast<void>(config.GetDeviceMatchText());
    const std::string driver = config.GetDriverName();
    static_cast<void>(config.MakeFirmwarePath(driver));
    static_cast<void>(config.MakeFirmwarePath(config.GetFirmwareList(0)));
    static_cast<void>(config.GetMessageText(message));
    static_cast<void>(config.GetLicencePath(true));
    static_cast<void>(config.GetLicencePath(false));
}

// The program asks the locale variables at each call; they are set only
// when the choice changes.
void UseLocale(bool japanese) {
    static int current = -1;
    if (current == static_cast<int>(japanese)) return;
    if (::setenv("LC_ALL", japanese ? "ja_JP.UTF-8" : "C", 1) != 0) std::abort();
    current = static_cast<int>(japanese);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    UseLocale((data[0] & kJapaneseFlag) != 0);
    // Every message number is looked up by the same code: the other bits of
    // the first byte pick one, -1 to 25, instead of reading all 27 each time.
    const std::int32_t message = (data[0] >> 1) % (kMessageCount + 3) - 1;
    // A view of libFuzzer's own buffer: a read past the input's end is caught.
    CConfig config(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    ReadEverything(config, message);
    return 0;
}
