// SPDX-License-Identifier: MIT
#include "app/window/WindowProgressSink.h"

#include <algorithm>
#include <limits>

#include "app/window/CUSBRefirmDlg.h"

namespace {

// Hand-overs over a whole transfer, at most about this many: finer than any
// bar is wide.
constexpr std::int32_t kSteps = 1024;

}  // namespace

struct WindowProgressSink::Pending {
    // Written by the sending thread.
    std::atomic<std::int32_t> position{0};
    // Whether the GUI thread has a position to draw or looks again soon: the
    // sending thread hands one over only while this is clear.
    std::atomic<bool> queued{false};

    // The GUI thread's own.
    std::chrono::milliseconds interval{0};
    std::int32_t shown = 0;
    std::int32_t step = 1;
    std::int32_t upper = 1;

    // On the GUI thread: draws the newest position, then looks again after
    // the display interval.
    static void Draw(CUSBRefirmDlg* dialog, const std::shared_ptr<Pending>& pending) {
        pending->shown = pending->position.load();
        dialog->SetProgressPosition(pending->shown);
        dialog->RunOnGuiThreadAfter(pending->interval,
                                    [dialog, pending] { LookAgain(dialog, pending); });
    }

    // Cleared before the position is read, so that a position stored after
    // the read is handed over by the sending thread itself.
    static void LookAgain(CUSBRefirmDlg* dialog, const std::shared_ptr<Pending>& pending) {
        pending->queued.store(false);
        const std::int32_t newest = pending->position.load();
        if (newest == pending->shown) return;
        if (newest != pending->upper && newest - pending->shown < pending->step) return;
        if (pending->queued.exchange(true)) return;  // handed over meanwhile
        Draw(dialog, pending);
    }
};

WindowProgressSink::WindowProgressSink(CUSBRefirmDlg& dialog,
                                       std::chrono::milliseconds displayInterval)
    : m_dialog(dialog), m_pending(std::make_shared<Pending>()) {
    m_pending->interval = displayInterval;
}

int WindowProgressSink::ScaleShift(std::uint32_t upper) {
    constexpr auto kBarMaximum = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    int shift = 0;
    while ((upper >> shift) > kBarMaximum) ++shift;
    return shift;
}

void WindowProgressSink::SetRange(std::uint32_t upper) {
    m_shift = ScaleShift(upper);
    // A range of 0..0 would show a busy bar; an empty transfer shows an empty bar.
    m_barUpper = std::max<std::int32_t>(static_cast<std::int32_t>(upper >> m_shift), 1);
    m_step = std::max<std::int32_t>(m_barUpper / kSteps, 1);
    m_lastHandedOver = 0;
    m_pending->position.store(0);
    m_dialog.PostToGuiThread(
        [dialog = &m_dialog, pending = m_pending, upper = m_barUpper, step = m_step] {
            dialog->SetProgressRange(0, upper);
            dialog->SetProgressPosition(0);
            pending->shown = 0;
            pending->step = step;
            pending->upper = upper;
        });
}

void WindowProgressSink::SetPosition(std::uint32_t position) {
    const auto barPosition = static_cast<std::int32_t>(position >> m_shift);
    m_pending->position.store(barPosition);
    if (barPosition == m_barUpper) {
        HandOverInOrder(barPosition);
        return;
    }
    // Smaller moves than a step draw nothing new.
    if (barPosition - m_lastHandedOver < m_step) return;
    m_lastHandedOver = barPosition;
    if (m_pending->queued.exchange(true)) return;
    m_dialog.PostToGuiThread(
        [dialog = &m_dialog, pending = m_pending] { Pending::Draw(dialog, pending); });
}

void WindowProgressSink::Finish() { HandOverInOrder(m_pending->position.load()); }

// Drawn in the GUI thread's queue, before whatever the run asks of the window
// next; a later look of the GUI thread finds nothing newer.
void WindowProgressSink::HandOverInOrder(std::int32_t barPosition) {
    m_dialog.PostToGuiThread([dialog = &m_dialog, pending = m_pending, barPosition] {
        pending->shown = barPosition;
        dialog->SetProgressPosition(barPosition);
    });
}
