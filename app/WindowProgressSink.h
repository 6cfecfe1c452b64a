// SPDX-License-Identifier: MIT
#pragma once
// The progress of a firmware transfer shown on the main window's progress bar
// (control 1000). A transfer longer than the bar's int range is scaled down so
// that the bar still runs from empty to full.
//
// Positions are handed to the GUI thread without waiting for it, only when
// the bar can show the change (a 1/1024 step of the range, and the end), and
// a position that the GUI thread has not shown yet is replaced by a newer one:
// the transfer never waits on the window, wakes it about a thousand times at
// most, and the bar ends at the exact count.

#include <atomic>
#include <cstdint>
#include <memory>

#include "printer/ProgressSink.h"

class CUSBRefirmDlg;

class WindowProgressSink : public IProgressSink {
public:
    explicit WindowProgressSink(CUSBRefirmDlg& dialog);

    void SetRange(std::uint32_t upper) override;
    void SetPosition(std::uint32_t position) override;

    // How far byte counts are shifted right so that `upper` fits the bar.
    static int ScaleShift(std::uint32_t upper);

private:
    // Shared with the updates waiting on the GUI thread, which may run after
    // the sink is gone.
    struct Pending {
        std::atomic<std::int32_t> position{0};
        std::atomic<bool> queued{false};
    };

    CUSBRefirmDlg& m_dialog;
    std::shared_ptr<Pending> m_pending;
    int m_shift = 0;
    std::int32_t m_barUpper = 1;
    std::int32_t m_step = 1;  // bar units between hand-overs
    std::int32_t m_lastHandedOver = 0;
};
