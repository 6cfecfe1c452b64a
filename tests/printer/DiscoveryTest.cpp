// SPDX-License-Identifier: MIT
// Printer discovery on a fake device table: trimming and the empty-text
// check, the system check, matching, duplicates, the 255 limit and serial
// numbers.

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <ostream>

#include "config/Codes.h"
#include "printer/CUSBaccess.h"
#include "tests/printer/FakeDevices.h"

namespace {

// Fills a fake device table with names and nodes, runs FindPrinters on it and compares the name
// list, count, index and serial number it leaves with the expected ones. Entries have to be in the
// table before the search that should see them, because FindPrinters builds the list and
// NextPrinter only moves an index along it. The two tests that loop over rows of names build a
// table and an access object for each row, so no list carries over between rows. No node is added
// to the fake device file, so these searches have to succeed without opening a printer.
constexpr const char* kMatch = "VID_1A2B&PID_3C4D";
constexpr const char* kDriver = "usblp";
constexpr const char* kFirstPrinter = "USB#VID_1A2B&PID_3C4D#A1#lp0";

// The access object works on the table and device it is given, and tests change the table after it
// is built. Both are therefore declared before it, so that they are constructed first and
// destroyed last.
class Discovery : public ::testing::Test {
protected:
    fake::DeviceTable table;
    fake::DeviceFile device;
    CUSBaccess access{table, device};
};

// A previous search found two printers and the run moved to the second one;
// a failed check must leave that list and index alone.
struct RejectedSearch {
    const char* description;
    const char* matchText;
    const char* driverName;
    bool systemSupported;
    std::int32_t expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the description for a
// failed row; without it the struct would be shown as raw bytes.
void PrintTo(const RejectedSearch& row, std::ostream* out) { *out << row.description; }

class RejectedSearchTest : public Discovery,
                           public ::testing::WithParamInterface<RejectedSearch> {};

// Each row gets a fresh fixture. A valid search gives two names at index 1, then the rejected call
// runs, and the old state must still be there.
TEST_P(RejectedSearchTest, KeepsPreviousListAndIndex) {
    const RejectedSearch& row = GetParam();
    table.Add(kFirstPrinter, "/dev/usb/lp0");
    table.Add("USB#VID_1A2B&PID_3C4D#B2#lp1", "/dev/usb/lp1");
    ASSERT_EQ(access.FindPrinters(kMatch, kDriver), status::kSuccess);
    // Moves the index off 0, so that a rejected search which reset it would show up below.
    access.NextPrinter();
    // A third matching printer that the first search has not seen: if the rejected call rebuilt
    // the list, the count would become 3 instead of 2.
    table.Add("USB#VID_1A2B&PID_3C4D#C3#lp2", "/dev/usb/lp2");
    table.supported = row.systemSupported;

    EXPECT_EQ(access.FindPrinters(row.matchText, row.driverName), row.expected);
    EXPECT_EQ(access.GetPrinterCount(), 2);
    EXPECT_EQ(access.CurrentIndex(), 1);
    // The one listing is that of the first, valid search.
    EXPECT_EQ(table.listCalls, 1u);  // no new scan
}

INSTANTIATE_TEST_SUITE_P(
    Table, RejectedSearchTest,
    ::testing::Values(
        RejectedSearch{"empty match text", "", kDriver, true, status::kInvalidParameter},
        RejectedSearch{"blank match text", " \t\r\n", kDriver, true, status::kInvalidParameter},
        RejectedSearch{"empty driver", kMatch, "", true, status::kInvalidParameter},
        RejectedSearch{"spaces-only driver", kMatch, "   ", true, status::kInvalidParameter},
        RejectedSearch{"both blank", " ", "\v\f", true, status::kInvalidParameter},
        // The text check comes before the system check.
        RejectedSearch{"blank driver on old system", kMatch, " ", false, status::kInvalidParameter},
        RejectedSearch{"unsupported system", kMatch, kDriver, false, status::kBadEnvironment}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "spaces-only
        // driver" becomes "spaces_only_driver". The results must also differ from each other,
        // which the descriptions have to ensure.
        std::string name = info.param.description;
        for (char& c : name) {
            // The cast matters because isalnum is undefined for a negative char value.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// Which of the table's names the search keeps, in order.
struct MatchCase {
    const char* description;
    std::vector<fake::DeviceTable::Entry> entries;
    const char* matchText;
    const char* driverName;
    // Full names as the table spells them. The rows on letter case show that a lower-case name
    // matches upper-case text while lower-case text does not match an upper-case name, so the two
    // sides are not treated alike.
    std::vector<std::string> expected;
};

TEST_F(Discovery, KeepsMatchingNamesOfDistinctNodesInTableOrder) {
    const std::vector<MatchCase> cases = {
        {"match text and driver trimmed",
         {{kFirstPrinter, "/dev/usb/lp0"}},
         "  VID_1A2B&PID_3C4D\t",
         " usblp\n",
         {kFirstPrinter}},
        {"lower-case name found by upper-case match text, kept as spelt",
         {{"usb#vid_1a2b&pid_3c4d#a1b2c3#lp0", "/dev/usb/lp0"}},
         kMatch,
         kDriver,
         {"usb#vid_1a2b&pid_3c4d#a1b2c3#lp0"}},
        {"lower-case match text finds nothing",
         {{kFirstPrinter, "/dev/usb/lp0"}},
         "vid_1a2b&pid_3c4d",
         kDriver,
         {}},
        {"other products left out, order kept (unsorted)",
         {{"USB#VID_1A2B&PID_3C4D#S10#lp10", "/dev/usb/lp10"},
          {"USB#VID_1A2B&PID_9999#X#lp3", "/dev/usb/lp3"},
          {"USB#VID_1A2B&PID_3C4D#S2#lp2", "/dev/usb/lp2"}},
         kMatch,
         kDriver,
         {"USB#VID_1A2B&PID_3C4D#S10#lp10", "USB#VID_1A2B&PID_3C4D#S2#lp2"}},
        {"same node twice: the first name met stays",
         {{"USB#VID_1A2B&PID_3C4D#B#lp0", "/dev/usb/lp0"},
          {"USB#VID_1A2B&PID_3C4D#A#lp0", "/dev/usb/lp0"},
          {"USB#VID_1A2B&PID_3C4D#C#lp1", "/dev/usb/lp1"}},
         kMatch,
         kDriver,
         {"USB#VID_1A2B&PID_3C4D#B#lp0", "USB#VID_1A2B&PID_3C4D#C#lp1"}},
        {"name whose node can't be read is skipped",
         {{"USB#VID_1A2B&PID_3C4D#A#lp0", "/dev/usb/lp0", false},
          {"USB#VID_1A2B&PID_3C4D#B#lp1", "/dev/usb/lp1"}},
         kMatch,
         kDriver,
         {"USB#VID_1A2B&PID_3C4D#B#lp1"}},
        {"empty name matches nothing", {{"", "/dev/usb/lp0"}}, kMatch, kDriver, {}},
        {"no printer at all", {}, kMatch, kDriver, {}},
    };
    for (const MatchCase& row : cases) {
        SCOPED_TRACE(row.description);
        fake::DeviceTable rowTable;
        // Add always marks the entry readable, so the whole row entry is assigned over the one it
        // returns. Without that, a row's `false` for targetReadable would be lost and the
        // unreadable name would be kept.
        for (const auto& entry : row.entries) rowTable.Add(entry.name, entry.target) = entry;
        CUSBaccess rowAccess(rowTable, device);

        // Finding nothing is still a success: the rows with an empty expected list want kSuccess,
        // a count of 0 and index 0.
        EXPECT_EQ(rowAccess.FindPrinters(row.matchText, row.driverName), status::kSuccess);
        EXPECT_EQ(rowAccess.DeviceNames(), row.expected);
        EXPECT_EQ(rowAccess.GetPrinterCount(), static_cast<std::int32_t>(row.expected.size()));
        EXPECT_EQ(rowAccess.CurrentIndex(), 0);
    }
}

// Offers 300 matching names, each at a node of its own so that none is dropped as a duplicate, and
// expects the first 255 without an error for the rest.
TEST_F(Discovery, StopsAt255Printers) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names.push_back("USB#VID_1A2B&PID_3C4D#SN" + std::to_string(i) + "#lp" + std::to_string(i));
        table.Add(names.back(), "/dev/usb/lp" + std::to_string(i));
    }
    // Cuts the expected list to SN0 through SN254, the names that come first in table order.
    names.resize(255);

    EXPECT_EQ(access.FindPrinters(kMatch, kDriver), status::kSuccess);
    EXPECT_EQ(access.GetPrinterCount(), 255);
    EXPECT_EQ(access.DeviceNames(), names);
}

// A listing that fails clears the old list, unlike a search rejected before the listing, which
// keeps it. The first pass takes the count from 2 to 0 and the index from 1 to 0; the second
// starts from an empty list and mainly checks that its code is passed on unchanged.
TEST_F(Discovery, FailedListingGivesItsCodeAndEmptyList) {
    table.Add(kFirstPrinter, "/dev/usb/lp0");
    table.Add("USB#VID_1A2B&PID_3C4D#B#lp1", "/dev/usb/lp1");
    ASSERT_EQ(access.FindPrinters(kMatch, kDriver), status::kSuccess);
    access.NextPrinter();

    for (std::int32_t error : {EACCES, status::kNoMemory}) {
        SCOPED_TRACE(error);
        table.listError = error;
        EXPECT_EQ(access.FindPrinters(kMatch, kDriver), error);
        EXPECT_EQ(access.GetPrinterCount(), 0);
        EXPECT_EQ(access.CurrentIndex(), 0);
    }
}

TEST_F(Discovery, NewSearchStartsAtFirstPrinter) {
    table.Add(kFirstPrinter, "/dev/usb/lp0");
    ASSERT_EQ(access.FindPrinters(kMatch, kDriver), status::kSuccess);
    // With one printer this moves the index to 1, which equals the count and is already past the
    // last name.
    access.NextPrinter();
    ASSERT_EQ(access.CurrentIndex(), 1);

    EXPECT_EQ(access.FindPrinters(kMatch, kDriver), status::kSuccess);
    EXPECT_EQ(access.CurrentIndex(), 0);
    // The new list replaces the old one; appending to it would give 2.
    EXPECT_EQ(access.GetPrinterCount(), 1);
}

TEST_F(Discovery, NextPrinterStopsAtCount) {
    table.Add(kFirstPrinter, "/dev/usb/lp0");
    table.Add("USB#VID_1A2B&PID_3C4D#B#lp1", "/dev/usb/lp1");
    ASSERT_EQ(access.FindPrinters(kMatch, kDriver), status::kSuccess);

    // Two printers have indexes 0 and 1. The index may reach 2, the position past the end, and
    // further calls leave it there.
    const std::int32_t expected[] = {1, 2, 2, 2};
    for (std::int32_t index : expected) {
        access.NextPrinter();
        EXPECT_EQ(access.CurrentIndex(), index);
    }
    EXPECT_EQ(access.GetSerialNumber(), "");  // past the last printer
}

// The serial number is the text between the second and third '#', whatever follows the third. Two
// '#' side by side give an empty serial, a name with a single '#' gives the text before it, and
// bytes outside ASCII come back unchanged.
TEST_F(Discovery, SerialNumberIsCutFromCurrentName) {
    const struct {
        const char* name;
        const char* serial;
    } cases[] = {
        {"USB#VID_1A2B&PID_3C4D#A1B2C3#lp0", "A1B2C3"},
        {"USB#VID_1A2B&PID_3C4D#A1B2C3#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", "A1B2C3"},
        {"USB#VID_1A2B&PID_3C4D##lp0", ""},
        {"USB#VID_1A2B&PID_3C4D", "USB"},
        {"USB#VID_1A2B&PID_3C4D#SN_with_hash#lp3", "SN_with_hash"},
        {"USB#VID_1A2B&PID_3C4D#\xE3\x83\x97\xE3\x83\xAA#lp1", "\xE3\x83\x97\xE3\x83\xAA"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fake::DeviceTable rowTable;
        rowTable.Add(row.name, "/dev/usb/lp0");
        CUSBaccess rowAccess(rowTable, device);
        ASSERT_EQ(rowAccess.FindPrinters(kMatch, kDriver), status::kSuccess);
        // Needed for the row with an empty serial: an empty list would also give "", and the row
        // would pass without a printer having been found.
        ASSERT_EQ(rowAccess.GetPrinterCount(), 1);
        EXPECT_EQ(rowAccess.GetSerialNumber(), row.serial);
    }
}

// The serial is taken from the name at the current index on each call, so it changes from "A1" to
// "B2" with no new search.
TEST_F(Discovery, SerialNumberOfSecondPrinterAfterNextPrinter) {
    table.Add(kFirstPrinter, "/dev/usb/lp0");
    table.Add("USB#VID_1A2B&PID_3C4D#B2#lp1", "/dev/usb/lp1");
    ASSERT_EQ(access.FindPrinters(kMatch, kDriver), status::kSuccess);
    EXPECT_EQ(access.GetSerialNumber(), "A1");
    access.NextPrinter();
    EXPECT_EQ(access.GetSerialNumber(), "B2");
}

// Checks the object before any search or command: both reply buffers hold 0xFF in each byte, the
// list is empty at index 0 and no firmware is loaded.
TEST(CUSBaccessConstruction, RepliesStartAsFF) {
    fake::DeviceTable table;
    fake::DeviceFile device;
    CUSBaccess access(table, device);
    for (std::uint8_t byte : access.StatusReply()) EXPECT_EQ(byte, 0xFF);
    for (std::uint8_t byte : access.IdentityReply()) EXPECT_EQ(byte, 0xFF);
    EXPECT_EQ(access.GetPrinterCount(), 0);
    EXPECT_EQ(access.CurrentIndex(), 0);
    EXPECT_FALSE(access.HasFirmwareData());
}

}  // namespace
