// SPDX-License-Identifier: MIT
// The exit status of usbrefirm-tool update: the gravest failure class among
// the printers, whatever order they ended in.

#include <gtest/gtest.h>

#include "config/Codes.h"
#include "tools/packagetool/UpdateStation.h"

namespace {

using packagetool::StationReport;

// Checks the one number that packagetool::StationExitStatus makes of many printers' results: each
// case's codes become reports in which only the result is set, and the status must come out right
// wherever the deciding code stands.
std::vector<StationReport> Reports(const std::vector<std::int32_t>& results) {
    std::vector<StationReport> reports(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) reports[i].result = results[i];
    return reports;
}

TEST(StationExitStatus, IsTheGravestFailureClassPresent) {
    using namespace runresult;
    struct Case {
        std::vector<std::int32_t> results;
        std::int32_t status;
    };
    // From the gravest down, the cases rank kCommunicationFailed, kVersionOutside,
    // kSearchOrFirmwareFailed and kSuccess; kCancelled is met only beside kSearchOrFirmwareFailed,
    // which outweighs it.
    const Case cases[] = {
        {{kSuccess, kSuccess}, kSuccess},
        {{kSuccess, kVersionOutside}, kVersionOutside},
        {{kVersionOutside, kCommunicationFailed, kSuccess}, kCommunicationFailed},
        {{kSearchOrFirmwareFailed, kVersionOutside}, kVersionOutside},
        {{kSearchOrFirmwareFailed, kSuccess}, kSearchOrFirmwareFailed},
        {{kCancelled, kSearchOrFirmwareFailed}, kSearchOrFirmwareFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.results));
        EXPECT_EQ(packagetool::StationExitStatus(Reports(c.results)), c.status);
    }
}

}  // namespace
