// SPDX-License-Identifier: MIT
// Fuzz target: arbitrary bytes as Refirm.ini (CP932, broken UTF-8, UTF-16,
// anything) read through every CConfig getter, in a Japanese and in the C
// locale. After each input a canary file is written over Refirm.ini in
// place and must be read fresh: the reader's parse cache may never hand out
// an earlier file's values. The target works in a scratch directory, so its
// corpus and artifact paths must be absolute (scripts/fuzz passes them so).

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "config/CConfig.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr char kIniFileName[] = "Refirm.ini";
constexpr std::int32_t kMessageCount = 24;
constexpr std::int32_t kCanaryModulus = 100000;
constexpr time_t kDateBackSeconds = 5;

// Condition indexes: the first ones, the last loaded one and the extremes.
void ReadConditions(const CConfig& config) {
    const std::int32_t last = config.GetConditionCount() - 1;
    for (const std::int32_t i : {0, 1, 2, last, -1, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max(), 1 << 30}) {
        static_cast<void>(config.GetConditionSection(i));
        static_cast<void>(config.GetFileCount(i));
        static_cast<void>(config.GetLowerVersion(i));
        static_cast<void>(config.GetUpperVersion(i));
        static_cast<void>(config.GetFirmwarePath(i));
        static_cast<void>(config.GetFirmwareList(i));
    }
}

void ReadEverything() {
    CConfig config;
    static_cast<void>(config.Load());
    static_cast<void>(config.GetConditionCount());
    static_cast<void>(config.GetModel());
    static_cast<void>(config.ReadWaitSeconds());
    static_cast<void>(config.IsVersionCheckOn());
    ReadConditions(config);
    static_cast<void>(config.GetDeviceMatchText());
    const std::string driver = config.GetDriverName();
    static_cast<void>(config.MakeFirmwarePath(driver));
    static_cast<void>(config.MakeFirmwarePath(config.GetFirmwareList(0)));
    for (std::int32_t n = -1; n <= kMessageCount; ++n) {
        static_cast<void>(config.GetMessageText(n));
    }
    static_cast<void>(config.GetLicencePath(true));
    static_cast<void>(config.GetLicencePath(false));
}

// The working directory is the package's base directory.
bool EnterScratch() {
    static const bool entered =
        !fuzz::ScratchDirectory().empty() && ::chdir(fuzz::ScratchDirectory().c_str()) == 0;
    return entered;
}

// The reader parses a file changed within the last second at every call (its
// time stamp could still hide a change); dated back, the input is parsed once
// per locale and the getters share the parse, which keeps the runs fast. The
// canary below takes the other path.
void DateBack(const char* file) {
    timespec times[2]{};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= kDateBackSeconds;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, file, times, 0) != 0) std::abort();
}

// Refirm.ini is replaced in place with a new RFM_TIME, often with the size of
// the one before; it must be read anew.
void CheckFreshRead() {
    static std::int32_t counter = 0;
    counter = (counter + 1) % kCanaryModulus;
    const std::string canary = "[CONFIG]\r\nRFM_TIME=" + std::to_string(counter) + "\r\n";
    if (!fuzz::WriteWholeFile(kIniFileName, canary)) std::abort();
    if (CConfig().ReadWaitSeconds() != counter) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!EnterScratch()) std::abort();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!fuzz::WriteWholeFile(kIniFileName, bytes)) std::abort();
    DateBack(kIniFileName);
    for (const char* locale : {"ja_JP.UTF-8", "C"}) {
        ::setenv("LC_ALL", locale, 1);
        ReadEverything();
    }
    CheckFreshRead();
    return 0;
}
