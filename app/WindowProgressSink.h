#pragma once
// The progress of a firmware transfer shown on the main window's progress bar
// (control 1000). A transfer longer than the bar's int range is scaled down so
// that the bar still runs from empty to full.

#include <cstdint>

#include "printer/ProgressSink.h"

class CUSBRefirmDlg;

class WindowProgressSink : public IProgressSink {
public:
    explicit WindowProgressSink(CUSBRefirmDlg& dialog) : m_dialog(dialog) {}

    void SetRange(std::uint32_t upper) override;
    void SetPosition(std::uint32_t position) override;

    // How far byte counts are shifted right so that `upper` fits the bar.
    static int ScaleShift(std::uint32_t upper);

private:
    CUSBRefirmDlg& m_dialog;
    int m_shift = 0;
};
