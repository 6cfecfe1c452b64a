// SPDX-License-Identifier: MIT
// The silent run of the built program on large and hostile inputs: more
// printers than it keeps, and a Refirm.ini with very long lines, NUL bytes
// and binary junk. Each run ends by itself with the result its settings call for.

#include <algorithm>
#include <string>
#include <vector>

#include "config/Codes.h"
#include "tests/e2e/RunFixture.h"

namespace e2e {
namespace {

class LargeInput : public UpdaterRun {};

// Several-printer mode with 300 printers of the model: the first 255 found
// are handled (queried and updated), the rest left alone, and the run ends.
TEST_F(LargeInput, ThreeHundredPrintersHandlesTheFirst255) {
    constexpr std::size_t kAttached = 300;
    constexpr std::size_t kKept = 255;
    IniOptions options;
    options.multiple = "1";
    m_package.WriteIni(options);
    const auto firmware = m_package.AddFirmware("fw.bin", 2, 0, 512);
    std::string error;
    ASSERT_GE(m_testbed->AddPrinters(ModelPrinter(0x0150, "MANY"), kAttached, &error), 0) << error;

    const Ended ended = RunUpdaterUntilItEnds({}, {});

    EXPECT_EQ(ended.status, runresult::kSuccess) << ended.standardError;
    const auto handled = static_cast<std::size_t>(
        std::count_if(m_records.begin(), m_records.end(),
                      [](const auto& record) { return !record.commands.empty(); }));
    EXPECT_EQ(handled, kKept);
    for (const auto& record : m_records) {
        if (!record.commands.empty()) ExpectUpdatedWith(record.index, firmware);
    }
}

// Text that no package maker wrote: a megabyte on one line, NUL bytes, and
// bytes that are no text in any encoding the program reads.
std::string MegabyteLine(const std::string& start) {
    return start + std::string(1024 * 1024, 'x') + "\r\n";
}
const std::string kNulLine = std::string("NUL\0=\0\0value\0", 14) + "\r\n";
std::string BinaryJunk() {
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
    return junk + "\r\n";
}

// Inserts text right after the first line that begins with `after`.
std::string InsertAfter(std::string ini, const std::string& after, const std::string& text) {
    const std::size_t line = ini.find(after);
    const std::size_t end = ini.find("\r\n", line) + 2;
    return ini.insert(end, text);
}

struct HostileIniCase {
    const char* name;
    std::string (*make)(const std::string& valid);  // from a valid Refirm.ini
    int status;
    bool updated;
};

const HostileIniCase kHostileIniCases[] = {
    {"JunkLinesBetweenTheKeys",
     [](const std::string& valid) {
         std::string ini = InsertAfter(valid, "[CONFIG]", MegabyteLine("LONG=") + kNulLine);
         ini = InsertAfter(ini, "[TEST-MODEL]", BinaryJunk() + MegabyteLine(""));
         return InsertAfter(ini, "[CONDITION1]", kNulLine + BinaryJunk());
     },
     runresult::kSuccess, true},
    {"JunkAtTheEndWithoutLineEnd",
     [](const std::string& valid) {
         std::string junk = BinaryJunk() + MegabyteLine("JUNK=") + kNulLine;
         return valid + junk.substr(0, junk.size() - 2);
     },
     runresult::kSuccess, true},
    {"MegabyteFirmwareName",
     [](const std::string& valid) {
         const std::size_t at = valid.find("RFM=fw.bin");
         std::string ini = valid;
         return ini.replace(at, 10, MegabyteLine("RFM=").substr(0, 4 + 1024 * 1024));
     },
     runresult::kSearchOrFirmwareFailed, false},
    {"NulInsideTheFirmwareName",
     [](const std::string& valid) {
         const std::size_t at = valid.find("RFM=fw.bin");
         std::string ini = valid;
         return ini.replace(at, 10, std::string("RFM=fw\0.bin", 11));
     },
     runresult::kSearchOrFirmwareFailed, false},
};

void PrintTo(const HostileIniCase& c, std::ostream* out) { *out << c.name; }

class HostileIni : public UpdaterRun, public ::testing::WithParamInterface<HostileIniCase> {};

TEST_P(HostileIni, RunEndsWithTheResultOfTheKeysItCouldRead) {
    const HostileIniCase& c = GetParam();
    m_package.WriteFile("Refirm.ini", c.make(BuildIni(IniOptions{})));
    const auto firmware = m_package.AddFirmware("fw.bin", 2, 0, 4096);
    AddPrinter(ModelPrinter(0x0150, "INI"));

    const Ended ended = RunUpdaterUntilItEnds({}, {});

    EXPECT_EQ(ended.status, c.status) << ended.standardError;
    if (c.updated) {
        ExpectUpdatedWith(0, firmware);
    } else {
        ExpectQueriedOnly(0);
    }
}

INSTANTIATE_TEST_SUITE_P(HostileIniTable, HostileIni, ::testing::ValuesIn(kHostileIniCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
