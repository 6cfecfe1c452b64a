// SPDX-License-Identifier: MIT
#pragma once

namespace platform {

// True when the locale the program runs in is Japanese: the language part of
// LC_ALL, else LC_MESSAGES, else LANG is "ja". Asked anew at each call.
bool IsJapaneseSystem();

}  // namespace platform
