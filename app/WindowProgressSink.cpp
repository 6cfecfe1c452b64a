#include "app/WindowProgressSink.h"

#include <algorithm>
#include <limits>

#include "app/CUSBRefirmDlg.h"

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
    const auto barUpper = std::max<std::int32_t>(static_cast<std::int32_t>(upper >> m_shift), 1);
    m_dialog.SetProgressRange(0, barUpper);
    m_pending->position.store(0);
    m_dialog.SetProgressPosition(0);
}

void WindowProgressSink::SetPosition(std::uint32_t position) {
    m_pending->position.store(static_cast<std::int32_t>(position >> m_shift));
    // One update waits on the GUI thread at most; it shows the latest count.
    if (m_pending->queued.exchange(true)) return;
    m_dialog.PostToGuiThread([dialog = &m_dialog, pending = m_pending] {
        // Cleared before reading, so a count stored after this read queues anew.
        pending->queued.store(false);
        dialog->SetProgressPosition(pending->position.load());
    });
}
