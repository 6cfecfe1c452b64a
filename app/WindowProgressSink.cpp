#include "app/WindowProgressSink.h"

#include <limits>

#include "app/CUSBRefirmDlg.h"

int WindowProgressSink::ScaleShift(std::uint32_t upper) {
    constexpr auto kBarMaximum = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    int shift = 0;
    while ((upper >> shift) > kBarMaximum) ++shift;
    return shift;
}

void WindowProgressSink::SetRange(std::uint32_t upper) {
    m_shift = ScaleShift(upper);
    m_dialog.SetProgressRange(0, static_cast<std::int32_t>(upper >> m_shift));
}

void WindowProgressSink::SetPosition(std::uint32_t position) {
    m_dialog.SetProgressPosition(static_cast<std::int32_t>(position >> m_shift));
}
