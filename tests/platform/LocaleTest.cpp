// SPDX-License-Identifier: MIT
#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/support/PackageScratch.h"

namespace {

using Value = std::optional<std::string>;

// One environment and the answer expected from it. The variables count in the order LC_ALL,
// LC_MESSAGES, LANG, and the first that is set and not empty decides alone. Unset and empty are
// separate values here, though both pass the decision on to the next variable.
struct LocaleCase {
    Value lcAll;
    Value lcMessages;
    Value lang;
    bool japanese;
};

// Prints (unset) for a missing variable, so that it can be told from an empty one in a failure.
void PrintTo(const LocaleCase& testCase, std::ostream* out) {
    *out << "LC_ALL=" << testCase.lcAll.value_or("(unset)")
         << " LC_MESSAGES=" << testCase.lcMessages.value_or("(unset)")
         << " LANG=" << testCase.lang.value_or("(unset)");
}

class LocaleTest : public testing::TestWithParam<LocaleCase> {};

// The language has to match as a whole, up to the underscore, the dot or the end: ja and
// ja.UTF-8@modifier count, while jam_JM does not although it starts with ja.
TEST_P(LocaleTest, LanguagePartOfTheFirstSetVariableDecides) {
    const LocaleCase& testCase = GetParam();
    // All three are given in each case, so a value from the shell that runs the tests can't
    // decide.
    const packagetest::EnvGuard env({{"LC_ALL", testCase.lcAll},
                                     {"LC_MESSAGES", testCase.lcMessages},
                                     {"LANG", testCase.lang}});
    EXPECT_EQ(platform::IsJapaneseSystem(), testCase.japanese);
}

const Value kUnset = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleTest,
    testing::Values(
        LocaleCase{kUnset, kUnset, kUnset, false}, LocaleCase{kUnset, kUnset, "ja", true},
        LocaleCase{kUnset, kUnset, "ja_JP", true}, LocaleCase{kUnset, kUnset, "ja_JP.UTF-8", true},
        LocaleCase{kUnset, kUnset, "ja_JP.eucJP", true},
        LocaleCase{kUnset, kUnset, "ja.UTF-8@modifier", true},
        LocaleCase{kUnset, kUnset, "C", false}, LocaleCase{kUnset, kUnset, "C.UTF-8", false},
        LocaleCase{kUnset, kUnset, "de_DE.UTF-8", false},
        LocaleCase{kUnset, kUnset, "zh_CN.UTF-8", false},
        LocaleCase{kUnset, kUnset, "jam_JM", false},  // Jamaican, not Japanese
        LocaleCase{"C", kUnset, "ja_JP.UTF-8", false}, LocaleCase{"ja_JP.UTF-8", kUnset, "C", true},
        LocaleCase{kUnset, "ja_JP.UTF-8", "en_US.UTF-8", true},
        LocaleCase{kUnset, "en_US.UTF-8", "ja_JP.UTF-8", false},
        LocaleCase{"", "", "ja_JP.UTF-8", true},  // empty ones are skipped
        LocaleCase{"en_GB.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", false}));

TEST(LocaleAskedAnewTest, AChangeOfTheEnvironmentIsSeenByTheNextCall) {
    const packagetest::EnvGuard env = packagetest::EnvGuard::Lang("C");
    EXPECT_FALSE(platform::IsJapaneseSystem());
    // The last argument makes setenv replace the C set above; with 0 the old value would stay.
    setenv("LANG", "ja_JP.UTF-8", 1);
    EXPECT_TRUE(platform::IsJapaneseSystem());
}

}  // namespace
