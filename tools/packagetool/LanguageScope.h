// SPDX-License-Identifier: MIT
#pragma once
// Runs the updater's own readers as on a Japanese system or on another one:
// the language is the process's locale (LC_ALL first), so the tool sets
// LC_ALL for one scope and puts it back afterwards. The tool is single-threaded.

#include <optional>
#include <string>

namespace packagetool {

enum class Language { Japanese, Other };

class LanguageScope {
public:
    explicit LanguageScope(Language language);
    ~LanguageScope();
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    std::optional<std::string> m_saved;
};

}  // namespace packagetool
