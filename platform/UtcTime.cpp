// SPDX-License-Identifier: MIT
#include <chrono>
#include <cstdio>

#include "platform/UpdateJournal.h"

namespace platform {

// Formats a time point as UTC text to the whole second, such as 2024-03-05T07:08:09Z, by splitting
// it into a calendar day and the time since that day's midnight.
std::string UtcTimeText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // floor rounds towards the past, so half a second before the epoch gives 1969-12-31T23:59:59Z
    // and the time of day is never negative.
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss time{seconds - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace platform
