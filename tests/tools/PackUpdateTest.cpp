// SPDX-License-Identifier: MIT
// End to end: a firmware file written by usbrefirm-tool pack, sent by the
// built updater in its silent run to an emulated printer, reaches it as
// exactly the header of the given version and the image given.

#include <gtest/gtest.h>

#include "config/Codes.h"
#include "tests/e2e/RunFixture.h"
#include "tests/tools/ToolRun.h"

namespace {

using PackedFirmware = e2e::UpdaterRun;

TEST_F(PackedFirmware, UpdaterSendsExactlyTheImageGiven) {
    const auto image = tools::PatternData(3 * 4096 + 17, 11);
    packagetest::ScratchDir scratch;
    const std::string imagePath =
        scratch.Write("image.bin", std::string(image.begin(), image.end())).string();
    const std::string firmware = (m_package.Dir() / "fw.bin").string();
    const auto packed = tooltest::RunTool({"pack", "--version", "1.75", imagePath, firmware});
    ASSERT_EQ(packed.status, 0) << packed.err;
    m_package.WriteIni({});  // one condition, 1.00 to 1.99, fw.bin; silent run
    AddPrinter(e2e::ModelPrinter(0x0120, "PACK1"));

    EXPECT_EQ(RunUpdater(), runresult::kSuccess);
    const auto& record = Record(0);
    EXPECT_EQ(record.commands, (std::vector<std::string>{"status", "identity", "header", "data"}));
    EXPECT_EQ(record.header,
              tools::BuildFirmwareHeader(1, 75, static_cast<std::uint32_t>(image.size())));
    EXPECT_EQ(record.dataDeclared, image.size());
    EXPECT_EQ(record.dataReceived, image.size());
    EXPECT_EQ(record.dataSha256, e2e::Sha256Hex(image));
}

}  // namespace
