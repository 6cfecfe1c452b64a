// SPDX-License-Identifier: MIT
#pragma once
// The printer faults every run must come through: each command of an update
// meets each way a printer can fail it. The runs' tables share this list, so
// every run meets the same faults.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/PrinterEmulator.h"

namespace e2e::faults {

// The command a fault hits, in the order of an update.
enum class Step { kStatus, kIdentity, kHeader, kData };

struct FaultCase {
    Step step;
    emulator::FaultKind kind;
};

// The firmware every matrix package sends (its data length).
constexpr std::size_t kFirmwareLength = 64 * 1024;
// Data faults hit the last 4096-byte write of the transfer: the bytes a
// buffering link would take in for a printer that never read them.
constexpr std::uint64_t kLastBlockOffset = kFirmwareLength - 100;

// Status and identity: no reply, short reply, short write, write error,
// unplugged. Header and data: no reply (the printer stops reading), short
// write, write error, unplugged.
inline std::vector<FaultCase> AllCases() {
    using emulator::FaultKind;
    std::vector<FaultCase> cases;
    for (Step step : {Step::kStatus, Step::kIdentity, Step::kHeader, Step::kData}) {
        for (FaultKind kind : {FaultKind::kNoReply, FaultKind::kShortReply, FaultKind::kShortWrite,
                               FaultKind::kWriteError, FaultKind::kUnplug}) {
            const bool hasReply = step == Step::kStatus || step == Step::kIdentity;
            if (kind == FaultKind::kShortReply && !hasReply) continue;
            cases.push_back({step, kind});
        }
    }
    return cases;
}

inline const char* StepName(Step step) {
    static const char* names[] = {"Status", "Identity", "Header", "Data"};
    return names[static_cast<int>(step)];
}

inline const char* KindName(emulator::FaultKind kind) {
    using emulator::FaultKind;
    switch (kind) {
        case FaultKind::kNoReply:
            return "NoReply";
        case FaultKind::kShortReply:
            return "ShortReply";
        case FaultKind::kShortWrite:
            return "ShortWrite";
        case FaultKind::kWriteError:
            return "WriteError";
        case FaultKind::kUnplug:
            return "Unplugged";
        default:
            return "Other";
    }
}

inline std::string CaseName(const FaultCase& c) {
    return std::string(StepName(c.step)) + KindName(c.kind);
}

inline void PrintTo(const FaultCase& c, std::ostream* out) { *out << CaseName(c); }

// The fault as the emulator takes it: at the command's index, or for the
// data at the last block's offset.
inline emulator::FaultSpec SpecOf(const FaultCase& c) {
    emulator::FaultSpec fault;
    fault.kind = c.kind;
    fault.atData = c.step == Step::kData;
    fault.position = fault.atData ? kLastBlockOffset : static_cast<std::uint64_t>(c.step);
    return fault;
}

// Whether the run meets the device time-out: a reply that never comes or
// comes short, or a link that stops taking bytes.
inline bool WaitsForTimeOut(const FaultCase& c) {
    using emulator::FaultKind;
    return c.kind == FaultKind::kNoReply || c.kind == FaultKind::kShortReply ||
           c.kind == FaultKind::kShortWrite;
}

// The commands the printer has received when the run is over: the ones
// before the failed one, and the failed one itself unless its own bytes
// never arrived (a write fault at a command). Nothing after it.
inline std::vector<std::string> CommandsReceived(const FaultCase& c) {
    static const std::vector<std::string> all{"status", "identity", "header", "data"};
    std::size_t count = static_cast<std::size_t>(c.step) + 1;
    const bool writeFault =
        c.kind == emulator::FaultKind::kShortWrite || c.kind == emulator::FaultKind::kWriteError;
    if (writeFault && c.step != Step::kData) --count;
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)};
}

// The printer's record shows nothing received after its failure.
inline void ExpectNothingAfterTheFault(const FaultCase& c, const emulator::PrinterRecord& record) {
    EXPECT_EQ(record.commands, CommandsReceived(c)) << record.ToJson();
    EXPECT_EQ(record.strayBytes, 0u) << record.ToJson();
    if (c.step == Step::kData) {
        EXPECT_LE(record.dataReceived, kLastBlockOffset) << record.ToJson();
    }
    EXPECT_EQ(record.faultsFired.size(), 1u) << record.ToJson();
}

}  // namespace e2e::faults
