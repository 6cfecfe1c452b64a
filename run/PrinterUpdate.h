// SPDX-License-Identifier: MIT
#pragma once
// One printer from start to end, the same for every run: the printer checks
// (status, ready flag, identity), the version condition, the firmware file
// (asking when the condition offers several), and the transfer. The runs
// differ only in what they show, report or return for the one outcome this
// gives.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CConfig;
class CUSBaccess;
class IProgressSink;

enum class PrinterOutcome {
    StatusFailed,     // status command failed
    NotReady,         // the printer says it is not ready
    IdentityFailed,   // identity command failed
    NoConditions,     // the package has no conditions (CONDITION_NUM below 1)
    VersionOutside,   // no condition holds the printer's version
    ChoiceCancelled,  // the user cancelled the firmware file choice
    LoadFailed,       // firmware file missing or not a firmware image
    HeaderFailed,     // header command failed
    DataFailed,       // data command failed
    Updated,          // header and data sent
};

// What a run adds to the transfer: a display between the header and the
// data, and the progress of the data.
struct TransferHooks {
    // Called once the header went out, before the data command, with the
    // version of the firmware being sent.
    std::function<void(std::uint16_t firmwareVersion)> beforeData;
    IProgressSink* progress = nullptr;  // follows the data when given
};

struct PrinterUpdateHooks {
    // Told the printer's version once the identity command succeeded.
    std::function<void(std::uint16_t printerVersion)> versionRead;
    // Asked when the chosen condition offers several firmware files; returns
    // the chosen name, or nullopt when the user cancelled. Without it the
    // condition's RFM value is the firmware path.
    std::function<std::optional<std::string>(std::int32_t condition)> chooseFile;
    TransferHooks transfer;
};

// Updates the current printer of `access` with a loaded configuration. Each
// step runs only when the one before it passed.
PrinterOutcome UpdatePrinter(const CConfig& config, CUSBaccess& access,
                             const PrinterUpdateHooks& hooks = {});

// The run result an outcome gives the unattended runs (runresult::); the
// outcome NoConditions gives success, as nothing needed doing.
std::int32_t RunResultOf(PrinterOutcome outcome);
