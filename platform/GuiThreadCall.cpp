#include "platform/GuiThreadCall.h"

#include <QThread>

GuiThreadCaller::GuiThreadCaller(QObject* parent) : QObject(parent) {}

void GuiThreadCaller::Enqueue(PendingCall call) {
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(call));
    }
    QMetaObject::invokeMethod(this, &GuiThreadCaller::RunPending, Qt::QueuedConnection);
}

void GuiThreadCaller::Run(const std::function<void()>& work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    bool done = false;
    Enqueue(PendingCall{&work, {}, &done});
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&done] { return done; });
}

void GuiThreadCaller::Post(std::function<void()> work) {
    Enqueue(PendingCall{nullptr, std::move(work), nullptr});
}

void GuiThreadCaller::RunPending() {
    for (;;) {
        PendingCall call;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty()) return;
            call = std::move(m_pending.front());
            m_pending.pop_front();
        }
        if (call.work == nullptr) {
            call.postedWork();
            continue;
        }
        (*call.work)();
        {
            std::lock_guard lock(m_mutex);
            *call.done = true;
        }
        m_finished.notify_all();
    }
}
