// SPDX-License-Identifier: MIT
#pragma once
// On Windows the shared window sources of app/window/ take the Win32 class of
// the same name and interface.
#include "app/win32/CEula.h"
