// SPDX-License-Identifier: MIT
#pragma once

namespace platform {

// Whether a window can be shown: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set.
bool HasDisplay();

}  // namespace platform
