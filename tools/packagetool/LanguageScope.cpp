// SPDX-License-Identifier: MIT
#include "tools/packagetool/LanguageScope.h"

#include <stdlib.h>

namespace packagetool {
namespace {

// Swaps LC_ALL for the life of one object: the constructor saves and overwrites it, the destructor
// restores or unsets it.
constexpr const char* kVariable = "LC_ALL";

}  // namespace

LanguageScope::LanguageScope(Language language) {
    // Copied into a string, because setenv may invalidate getenv's pointer.
    if (const char* current = getenv(kVariable)) m_saved = current;
    setenv(kVariable, language == Language::Japanese ? "ja_JP.UTF-8" : "C.UTF-8", 1);
}

LanguageScope::~LanguageScope() {
    if (m_saved) {
        setenv(kVariable, m_saved->c_str(), 1);
    } else {
        unsetenv(kVariable);
    }
}

}  // namespace packagetool
