// SPDX-License-Identifier: MIT
// The language of the system's default locale, asked anew at each call.
#include "platform/Locale.h"

#include <windows.h>

namespace platform {

// Japanese when the language part (the low 10 bits) of the system default
// locale is Japanese's.
bool IsJapaneseSystem() { return PRIMARYLANGID(GetSystemDefaultLangID()) == LANG_JAPANESE; }

// The program's texts stay UTF-8 inside; what reaches a console is written
// as UTF-16 (StandardStreams).
std::string MessagesCodeset() { return "UTF-8"; }

}  // namespace platform
