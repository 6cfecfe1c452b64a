// SPDX-License-Identifier: MIT
#include "app/WindowProgressSink.h"

#include <algorithm>
#include <limits>

#include "app/CUSBRefirmDlg.h"

namespace {

// Hand-overs over a whole transfer, at most about this many: finer than any
// bar is wide.
constexpr std::int32_t kSteps = 1024;

}  // namespace

WindowProgressSink::WindowProgressSink(CUSBRefirmDlg& dialog)
    : m_dialog(dialog), m_pending(std::make_shared<Pending>()) {}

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
    m_dialog.SetProgressRange(0, m_barUpper);
    m_pending->position.store(0);
    m_dialog.SetProgressPosition(0);
}

void WindowProgressSink::SetPosition(std::uint32_t position) {
    const auto barPosition = static_cast<std::int32_t>(position >> m_shift);
    m_pending->position.store(barPosition);
    // Smaller moves than a step draw nothing new; the end is always shown.
    if (barPosition != m_barUpper && barPosition - m_lastHandedOver < m_step) return;
    m_lastHandedOver = barPosition;
    // One update waits on the GUI thread at most; it shows the latest count.
    if (m_pending->queued.exchange(true)) return;
    m_dialog.PostToGuiThread([dialog = &m_dialog, pending = m_pending] {
        // Cleared before reading, so a count stored after this read queues anew.
        pending->queued.store(false);
        dialog->SetProgressPosition(pending->position.load());
    });
}
