// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace platform {

// True when the locale the program runs in is Japanese: the language part of
// LC_ALL, else LC_MESSAGES, else LANG is "ja". Asked anew at each call.
bool IsJapaneseSystem();

// The character set the same locale name asks for ("UTF-8" of ja_JP.UTF-8,
// "eucJP" of ja_JP.eucJP); empty when it names none.
std::string MessagesCodeset();

}  // namespace platform
