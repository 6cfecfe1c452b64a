// SPDX-License-Identifier: MIT
// The Japanese test on the system default locale. Run under wine twice: with
// a Japanese Unix locale (wine's system locale is then Japanese, 0x0411) and
// with an English one; USBREFIRM_EXPECT_JAPANESE says which.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Locale.h"
#include "platform/TextDecoding.h"

namespace {

bool ExpectJapanese() {
    const char* expected = std::getenv("USBREFIRM_EXPECT_JAPANESE");
    return expected != nullptr && std::string(expected) == "1";
}

TEST(SystemLocaleTest, IsJapaneseFollowsTheSystemDefaultLocale) {
    EXPECT_EQ(platform::IsJapaneseSystem(), ExpectJapanese());
}

// A package text that is not UTF-8 is CP932 on a Japanese system and
// Windows-1252 on another: "日本" in CP932 reads as two Latin letters there.
TEST(SystemLocaleTest, PackageTextsDecodeInTheSystemsCodePage) {
    const std::string cp932 = "\x93\xFA\x96\x7B";
    EXPECT_EQ(platform::DecodePackageText(cp932),
              ExpectJapanese() ? "日本" : "\xE2\x80\x9C\xC3\xBA\xE2\x80\x93{");
}

}  // namespace
