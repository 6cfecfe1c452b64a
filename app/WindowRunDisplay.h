// SPDX-License-Identifier: MIT
#pragma once
// The main window as the display of the interactive run and its wait: each
// operation goes to the window's GUI thread, and the licence and file choice
// dialogs run there modally while the run's thread waits for their answer.

#include <memory>

#include "app/WindowProgressSink.h"
#include "run/RunDisplay.h"

class CUSBRefirmDlg;

class WindowRunDisplay : public IRunDisplay, public std::enable_shared_from_this<WindowRunDisplay> {
public:
    // Shared: the wait thread keeps the display after the run's thread ended.
    static std::shared_ptr<WindowRunDisplay> Create(CUSBRefirmDlg& dialog);

    // IWaitDisplay
    void SetProgressRange(std::int32_t lower, std::int32_t upper) override;
    void SetProgressPosition(std::int32_t position) override;
    void HideProgress() override;
    void EnableExit() override;
    void SetStatusText(const std::string& text) override;

    // IRunDisplay
    void SetCaption(const std::string& caption) override;
    void HideButtons() override;
    void ClearStatus() override;
    void ShowProgressDisplay() override;
    void ShowWarningIcon() override;
    void ShowErrorIcon() override;
    void ShowStatusText(StatusLayout layout, const std::string& text) override;
    void ShowErrorStatus(StatusLayout layout, const std::string& text) override;
    void SetUpdatedCount(std::int32_t count) override;
    IProgressSink& TransferProgress() override { return m_progress; }
    bool AcceptLicence(bool japanese, const std::string& caption,
                       const std::string& licenceFile) override;
    std::optional<std::string> ChooseFirmwareFile(bool japanese, std::int32_t condition) override;
    void SetDetailText(const std::string& report) override;
    void ShowFinalButtons() override;
    void DisableExit() override;
    void StartWaitCountdown(std::int32_t seconds) override;

private:
    explicit WindowRunDisplay(CUSBRefirmDlg& dialog) : m_dialog(dialog), m_progress(dialog) {}

    CUSBRefirmDlg& m_dialog;
    WindowProgressSink m_progress;
};

// The firmware file choice of a condition, run modally on the window's GUI
// thread for the calling worker; nullopt when the user cancelled.
std::optional<std::string> ChooseFirmwareFileInWindow(CUSBRefirmDlg& dialog, bool japanese,
                                                      std::int32_t condition);
