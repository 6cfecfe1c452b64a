// SPDX-License-Identifier: MIT
#pragma once
// Drives modal dialogs from inside their own event loop: an action waits until
// a modal window of the wanted type is up, then acts on it once.

#include <functional>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace dialogtest {

// Runs action on the next active modal widget of type T. The check repeats
// on the GUI thread until such a widget is up (a dialog opened by a worker
// appears only later).
template <typename T>
void WhenModal(std::function<void(T&)> action) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        T* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (widget == nullptr || !widget->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        action(*widget);
    });
    poll->start();
}

// The child control with this template id.
template <typename T>
T* ControlOf(QWidget& dialog, int id) {
    return dialog.findChild<T*>(QStringLiteral("control%1").arg(id));
}

}  // namespace dialogtest
