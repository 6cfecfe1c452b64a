// SPDX-License-Identifier: MIT
#include "app/Centring.h"

#include <gtest/gtest.h>

namespace {

struct CentringCase {
    const char* name;
    ScreenRect window;
    ScreenRect desktop;
    ScreenPoint expected;
};

// Halvings truncate toward zero: odd sizes leave the window a pixel left of
// or above the centre, and a desktop reaching left of 0 rounds toward 0.
const CentringCase kCentringCases[] = {
    {"even desktop, even window", {0, 0, 300, 200}, {0, 0, 1024, 768}, {362, 284}},
    {"odd desktop", {0, 0, 300, 200}, {0, 0, 1025, 769}, {362, 284}},
    {"odd window", {0, 0, 301, 201}, {0, 0, 1024, 768}, {362, 284}},
    {"window elsewhere on screen", {500, 400, 801, 601}, {0, 0, 1024, 768}, {362, 284}},
    {"desktop left of the origin", {0, 0, 300, 200}, {-1921, -3, 0, 0}, {-1110, -101}},
    {"window larger than desktop", {0, 0, 900, 700}, {0, 0, 800, 600}, {-50, -50}},
};

TEST(CentredPosition, TruncatesEveryHalvingTowardZero) {
    for (const CentringCase& c : kCentringCases) {
        SCOPED_TRACE(c.name);
        const ScreenPoint position = CentredPosition(c.window, c.desktop);
        EXPECT_EQ(position.x, c.expected.x);
        EXPECT_EQ(position.y, c.expected.y);
    }
}

}  // namespace
