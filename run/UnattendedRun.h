// SPDX-License-Identifier: MIT
#pragma once
// An update without progress display, whose outcome is one run result: the
// silent run, and the hidden-window run, which adds the firmware file choice.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "run/UpdateRecord.h"

class CConfig;
class CUSBaccess;
class RunVoice;

struct UnattendedRunHooks {
    // Asked when the chosen condition offers several firmware files; returns
    // the chosen name, or nullopt when the user cancelled. Without it (the
    // silent run) the condition's whole RFM value is the firmware path.
    std::function<std::optional<std::string>(std::int32_t condition)> chooseFile;
    // Told after each printer that was updated.
    std::function<void()> printerUpdated;
    // Told the line that names a printer refused for a cause the user can act
    // on (no permission, its lock, its interface held elsewhere) and the fix;
    // without it, the line goes to standard error.
    std::function<void(const std::string& notice)> printerRefused;
    // The restart wait; a plain sleep unless replaced.
    std::function<void(std::int32_t seconds)> wait;
    // What the run says of each printer and of its end; on standard error
    // (RunVoice::OnStandardError) unless given.
    RunVoice* voice = nullptr;
    // Where the run's record goes (an entry per printer and one for the run),
    // and the run it names; nothing is recorded without a journal.
    platform::IUpdateJournal* journal = nullptr;
    RunMode mode = RunMode::Silent;
};

// How a file choice went over the whole run.
enum class FileChoice {
    NotShown,
    Confirmed,  // the last choice shown was confirmed
    Cancelled,  // the last choice shown was cancelled
};

struct UnattendedRunOutcome {
    std::int32_t result = 0;  // a runresult:: value
    FileChoice fileChoice = FileChoice::NotShown;
};

// Searches the configured model's printers with a loaded configuration and
// updates them; single-printer mode unless MULTIPLE is set.
UnattendedRunOutcome RunUnattendedUpdate(const CConfig& config, CUSBaccess& access,
                                         const UnattendedRunHooks& hooks = {});
