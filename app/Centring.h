// SPDX-License-Identifier: MIT
#pragma once
// Where a window goes to sit in the middle of the desktop. Rectangles are in
// screen pixels with an exclusive right and bottom edge (right = left + width).

#include <cstdint>

struct ScreenRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct ScreenPoint {
    std::int32_t x;
    std::int32_t y;
};

// The top-left corner that centres `window` on `desktop`. Every halving
// truncates toward zero, so on an odd-sized desktop the window sits up to one
// pixel left of or above the exact centre.
ScreenPoint CentredPosition(const ScreenRect& window, const ScreenRect& desktop);
