// SPDX-License-Identifier: MIT
#include "app/window/ToolkitNotices.h"

#include <QtGlobal>

namespace {

// Filters Qt's messages through a handler that drops session notices and gives the rest to the
// handler kept here, which also marks the filter as installed.
QtMessageHandler g_passOn = nullptr;

void DropSessionNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && IsSessionNotice(message)) return;
    g_passOn(type, context, message);
}

}  // namespace

bool IsSessionNotice(const QString& message) {
    return message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

void QuietSessionNotices() {
#ifdef QT_NO_DEBUG
    // A second installation would store DropSessionNotices as its own successor, and the next
    // message passed on would recurse without end.
    if (g_passOn != nullptr) return;
    // Qt's own handler where none was installed before.
    g_passOn = qInstallMessageHandler(DropSessionNotices);
#endif
}
