// SPDX-License-Identifier: MIT
#pragma once
// The steps every run takes with one printer, in the same order: the printer
// checks, the choice of a version condition, and sending the firmware. The
// runs differ only in what they show or return for each outcome.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CConfig;
class CUSBaccess;
class IProgressSink;

enum class PrinterCheck {
    Ready,
    StatusFailed,    // status command failed
    NotReady,        // the printer says it is not ready
    IdentityFailed,  // identity command failed
};

// Status command, not-ready flag, identity command; each only if the previous passed.
PrinterCheck CheckPrinter(CUSBaccess& access);

// The first condition whose inclusive range holds the version (every condition
// when VERSIONCHECK is off picks the first); nullopt when none does, which is
// always the case with no conditions.
std::optional<std::int32_t> ChooseCondition(const CConfig& config, std::uint16_t printerVersion);

// Whether the condition offers several firmware files to choose from.
bool OffersFileChoice(const CConfig& config, std::int32_t condition);

enum class UpdateOutcome {
    Updated,
    LoadFailed,    // firmware file missing or not a firmware image
    HeaderFailed,  // header command failed
    DataFailed,    // data command failed
};

// What a run adds to the transfer: a display between the header and the
// data, and the progress of the data.
struct TransferHooks {
    // Called once the header went out, before the data command, with the
    // version of the firmware being sent.
    std::function<void(std::uint16_t firmwareVersion)> beforeData;
    IProgressSink* progress = nullptr;  // follows the data when given
};

// Loads the firmware file and sends its header and data.
UpdateOutcome SendFirmware(CUSBaccess& access, const std::string& firmwarePath,
                           const TransferHooks& hooks = {});

// Sleeps for the package's restart time; a negative time waits 0 seconds.
void WaitForRestart(std::int32_t seconds);
