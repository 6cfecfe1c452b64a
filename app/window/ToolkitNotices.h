// SPDX-License-Identifier: MIT
#pragma once
// Qt's notices about the session it runs in that tell the user of a window run
// nothing: a run under sudo, cron or ssh has no XDG_RUNTIME_DIR, and Qt says
// so on standard error, then makes its own runtime folder and goes on.

#include <QString>

// Whether Qt's message is one of those notices.
bool IsSessionNotice(const QString& message);

// Installs a message handler that drops those notices and passes every other
// message on. Debug builds keep them all. Call before the QApplication is made.
void QuietSessionNotices();
