// SPDX-License-Identifier: MIT
#include "config/MessageFormat.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char* format;
    const char* argument;
    const char* expected;
};

const FormatCase kCases[] = {
    {"", "fw.rfm", ""},
    {"no conversion", "fw.rfm", "no conversion"},
    {"%s", "fw.rfm", "fw.rfm"},
    {"Send %s?", "fw_b.rfm", "Send fw_b.rfm?"},
    {"%sを書き込みます", "v2.rfm", "v2.rfmを書き込みます"},
    {"Ver. %s (%s)", "1.23", "Ver. 1.23 ()"},  // only the first %s has an argument
    {"100%% done", "x", "100% done"},
    {"%%s", "x", "%s"},  // an escaped % does not start a conversion
    {"%%%s", "x", "%x"},
    {"%d printers", "3", "%d printers"},
    {"%n%p%x", "x", "%n%p%x"},
    {"%5s|", "x", "%5s|"},
    {"%-s", "x", "%-s"},
    {"50%", "x", "50%"},  // a lone % at the end
    {"%", "x", "%"},
    {"%s", "%s %d %%", "%s %d %%"},  // the argument is never formatted again
};

TEST(MessageFormat, FormatsTable) {
    for (const FormatCase& c : kCases) {
        SCOPED_TRACE(std::string("format \"") + c.format + "\"");
        EXPECT_EQ(FormatMessageText(c.format, c.argument), c.expected);
    }
}

}  // namespace
