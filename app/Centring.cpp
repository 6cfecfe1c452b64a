// SPDX-License-Identifier: MIT
#include "app/Centring.h"

// A window 101 wide on a desktop from 0 to 1920 gets x = 960 - 50 = 910.
ScreenPoint CentredPosition(const ScreenRect& window, const ScreenRect& desktop) {
    const std::int32_t width = window.right - window.left;
    const std::int32_t height = window.bottom - window.top;
    return ScreenPoint{(desktop.left + desktop.right) / 2 - width / 2,
                       (desktop.top + desktop.bottom) / 2 - height / 2};
}
