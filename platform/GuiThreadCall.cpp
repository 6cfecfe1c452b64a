#include "platform/GuiThreadCall.h"

#include <QThread>

GuiThreadCaller::GuiThreadCaller(QObject* parent) : QObject(parent) {}

void GuiThreadCaller::Run(const std::function<void()>& work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    PendingCall call{&work};
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(&call);
    }
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&call] { return call.done; });
}

void GuiThreadCaller::RunPending() {
    for (;;) {
        PendingCall* call = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty()) {
                return;
            }
            call = m_pending.front();
            m_pending.pop_front();
        }
        (*call->work)();
        {
            std::lock_guard lock(m_mutex);
            call->done = true;
        }
        m_finished.notify_all();
    }
}
