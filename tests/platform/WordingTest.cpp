// SPDX-License-Identifier: MIT
#include "platform/Wording.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/PackageScratch.h"

namespace {

// Checks two steps of making a message for the user. InUserLanguage picks one half of an English
// and Japanese pair by the locale, and FillIn puts values in place of the numbered marks. The
// first is tested with marks still in the text, so choosing a language must leave "%1" as it is.
constexpr platform::Wording kLine{"no printer %1", "プリンタ %1 がありません"};

struct LanguageCase {
    const char* lang;
    std::string expected;
};

class WordingLanguage : public testing::TestWithParam<LanguageCase> {};

// Japanese where the locale is Japanese, in the character set it names; English
// elsewhere, and where the set cannot hold the text.
TEST_P(WordingLanguage, FollowsTheLocale) {
    // Held in a named variable so that it lives to the end of the test body; an unnamed temporary
    // would be destroyed before the text is looked up.
    const auto language = packagetest::EnvGuard::Lang(GetParam().lang);
    EXPECT_EQ(platform::InUserLanguage(kLine), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Locales, WordingLanguage,
                         testing::Values(LanguageCase{"C", "no printer %1"},
                                         LanguageCase{"de_DE.UTF-8", "no printer %1"},
                                         LanguageCase{"ja_JP.UTF-8", "プリンタ %1 がありません"},
                                         LanguageCase{"ja_JP.utf8", "プリンタ %1 がありません"},
                                         LanguageCase{"ja", "プリンタ %1 がありません"},
                                         // プリンタ in EUC-JP
                                         LanguageCase{
                                             "ja_JP.eucJP",
                                             "\xa5\xd7\xa5\xea\xa5\xf3\xa5\xbf %1 \xa4\xac\xa4\xa2"
                                             "\xa4\xea\xa4\xde\xa4\xbb\xa4\xf3"},
                                         LanguageCase{"ja_JP.ISO-8859-1", "no printer %1"},
                                         LanguageCase{"ja_JP.NO-SUCH-SET", "no printer %1"}));

TEST(WordingFillIn, ReplacesNumberedValuesOnly) {
    struct Case {
        const char* pattern;
        std::string expected;
    };
    // Two values are passed, so %1 and %2 are replaced and %3 stays as written. A doubled "%%"
    // gives one "%", while %d, %s and a lone "%" at the end pass through unchanged.
    const Case cases[] = {
        {"%1 and %2", "a and b%"},
        {"%2 before %1", "b% before a"},
        {"100%% of %1", "100% of a"},
        {"%3 %d %s %", "%3 %d %s %"},
        {"%1%1", "aa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // A value's own "%" is never read as a pattern.
        EXPECT_EQ(platform::FillIn(c.pattern, {"a", "b%"}), c.expected);
    }
}

}  // namespace
