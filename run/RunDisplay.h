// SPDX-License-Identifier: MIT
#pragma once
// What the interactive run and the wait after it drive: the main window's
// status icon, status text, progress bar and buttons, and the dialogs the
// run asks the user with. The main window implements it; tests record it.
// Every operation returns once it has taken effect.

#include <cstdint>
#include <optional>
#include <string>

class IProgressSink;

// Where the status text stands: line feeds push it beside the icon or below
// the progress bar.
enum class StatusLayout { BesideIcon, BelowProgress };

// The part of the window the wait countdown drives.
class IWaitDisplay {
public:
    virtual ~IWaitDisplay() = default;
    virtual void SetProgressRange(std::int32_t lower, std::int32_t upper) = 0;
    virtual void SetProgressPosition(std::int32_t position) = 0;
    virtual void HideProgress() = 0;
    virtual void EnableExit() = 0;
    // The status text exactly as given, without a layout's line feeds.
    virtual void SetStatusText(const std::string& text) = 0;
};

class IRunDisplay : public IWaitDisplay {
public:
    virtual void SetCaption(const std::string& caption) = 0;
    // Exit and Detail disabled, then hidden.
    virtual void HideButtons() = 0;
    virtual void ClearStatus() = 0;
    virtual void ShowProgressDisplay() = 0;
    virtual void ShowWarningIcon() = 0;
    virtual void ShowErrorIcon() = 0;
    virtual void ShowStatusText(StatusLayout layout, const std::string& text) = 0;
    // The error icon while no printer was updated in this run, else the warning icon.
    virtual void ShowErrorStatus(StatusLayout layout, const std::string& text) = 0;
    // Printers updated in this run; decides the icon of ShowErrorStatus.
    virtual void SetUpdatedCount(std::int32_t count) = 0;
    // The progress bar as a transfer's progress.
    virtual IProgressSink& TransferProgress() = 0;

    // The licence agreement of the given file; true when the user accepted.
    virtual bool AcceptLicence(bool japanese, const std::string& caption,
                               const std::string& licenceFile) = 0;
    // The firmware file choice of a condition; nullopt when cancelled.
    virtual std::optional<std::string> ChooseFirmwareFile(bool japanese,
                                                          std::int32_t condition) = 0;

    // End of the run: the report behind Detail, both buttons shown and enabled
    // with the captions of the system's language, then Exit disabled again
    // when the wait is still to come.
    virtual void SetDetailText(const std::string& report) = 0;
    virtual void ShowFinalButtons() = 0;
    virtual void DisableExit() = 0;
    // Starts the wait countdown on a thread of its own and returns at once.
    virtual void StartWaitCountdown(std::int32_t seconds) = 0;
};
