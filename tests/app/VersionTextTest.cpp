// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "app/CUSBRefirmDlg.h"

namespace {

// The version packs two bytes: the high one goes before the dot and the low one after it, so
// 0x1234 reads 12.34.
struct VersionCase {
    std::uint16_t version;
    const char* expected;
};

// Only one leading zero is ever removed.
const VersionCase kVersionCases[] = {
    {0x0123, "Ver. 1.23"},  {0x1234, "Ver. 12.34"}, {0x0005, "Ver. 0.05"},  {0x0000, "Ver. 0.00"},
    {0x1000, "Ver. 10.00"}, {0x0100, "Ver. 1.00"},  {0xABCD, "Ver. AB.CD"}, {0xFFFF, "Ver. FF.FF"},
};

TEST(FormatVersionText, FourUpperCaseDigitsWithOneLeadingZeroRemoved) {
    for (const VersionCase& c : kVersionCases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(CUSBRefirmDlg::FormatVersionText(c.version), c.expected);
    }
}

TEST(FormatMessageText, FillsTheOneArgument) {
    // The text on both sides of the %s must come through unchanged, blanks included.
    EXPECT_EQ(CUSBRefirmDlg::FormatMessageText("Sending %s now", "Ver. 1.23"),
              "Sending Ver. 1.23 now");
}

}  // namespace
