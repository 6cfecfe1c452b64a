// SPDX-License-Identifier: MIT
#include "platform/process/Display.h"

#include <windows.h>

namespace platform {

// A window can be shown where the process's window station is the visible,
// interactive one: not in a service or a scheduled task without a logged-on
// desktop.
bool HasDisplay() {
    const HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    if (station == nullptr ||
        GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) == 0) {
        return true;
    }
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace platform
