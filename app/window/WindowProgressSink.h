// SPDX-License-Identifier: MIT
#pragma once
// The progress of a firmware transfer shown on the main window's progress bar
// (control 1000). A transfer longer than the bar's int range is scaled down so
// that the bar still runs from empty to full.
//
// The transfer never waits on the window and wakes it at display rate at
// most: a position is handed to the GUI thread without waiting, and only when
// the bar can show the change (a 1/1024 step of the range). Once the GUI
// thread has drawn one, it looks again after a display interval and draws
// the newest position then, so positions that come faster than the eye can
// follow replace each other instead of waking the window each time. The end
// of the range, and wherever a transfer ends, are always drawn, in order with
// the run's later calls.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "printer/ProgressSink.h"

class CUSBRefirmDlg;

class WindowProgressSink : public IProgressSink {
public:
    // About 40 pictures a second: smoother than a bar this wide needs.
    static constexpr std::chrono::milliseconds kDisplayInterval{25};

    explicit WindowProgressSink(CUSBRefirmDlg& dialog,
                                std::chrono::milliseconds displayInterval = kDisplayInterval);

    void SetRange(std::uint32_t upper) override;
    void SetPosition(std::uint32_t position) override;
    void Finish() override;

    // How far byte counts are shifted right so that `upper` fits the bar.
    static int ScaleShift(std::uint32_t upper);

    // Shared with the GUI thread's work, which may run after the sink is gone.
    struct Pending;

private:
    void HandOverInOrder(std::int32_t barPosition);

    CUSBRefirmDlg& m_dialog;
    std::shared_ptr<Pending> m_pending;
    int m_shift = 0;
    std::int32_t m_barUpper = 1;
    std::int32_t m_step = 1;  // bar units between hand-overs
    std::int32_t m_lastHandedOver = 0;
};
