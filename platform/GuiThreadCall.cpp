// SPDX-License-Identifier: MIT
#include "platform/GuiThreadCall.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Every caller, so that all their waiting workers can be let go at once.
std::mutex g_callersMutex;
std::vector<GuiThreadCaller*> g_callers;
std::atomic<bool> g_abandoned{false};

}  // namespace

GuiThreadCaller::GuiThreadCaller(QObject* parent) : QObject(parent) {
    std::lock_guard lock(g_callersMutex);
    g_callers.push_back(this);
}

GuiThreadCaller::~GuiThreadCaller() {
    std::lock_guard lock(g_callersMutex);
    g_callers.erase(std::remove(g_callers.begin(), g_callers.end(), this), g_callers.end());
}

void GuiThreadCaller::AbandonAll() {
    g_abandoned.store(true);
    std::lock_guard lock(g_callersMutex);
    for (GuiThreadCaller* caller : g_callers) {
        // Taken and let go, so no waiter can miss the flag between its check
        // and its wait.
        { std::lock_guard callerLock(caller->m_mutex); }
        caller->m_finished.notify_all();
    }
}

void GuiThreadCaller::Enqueue(PendingCall call) {
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(call));
    }
    // Invoked by name, so the wake-up event is made and freed inside Qt alone:
    // a slot object made here and freed on the GUI thread would cross threads
    // through Qt's own (uninstrumented) queue lock, which ThreadSanitizer
    // cannot see.
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
}

void GuiThreadCaller::Run(const std::function<void()>& work) {
    if (g_abandoned.load()) return;
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    bool done = false;
    Enqueue(PendingCall{&work, {}, &done});
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&done] { return done || g_abandoned.load(); });
}

void GuiThreadCaller::Post(std::function<void()> work) {
    if (g_abandoned.load()) return;
    Enqueue(PendingCall{nullptr, std::move(work), nullptr});
}

void GuiThreadCaller::RunPending() {
    for (;;) {
        PendingCall call;
        {
            std::lock_guard lock(m_mutex);
            // An abandoned call's waiter has gone on: its work and its flag
            // may no longer exist.
            if (m_pending.empty() || g_abandoned.load()) return;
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
            if (!g_abandoned.load()) *call.done = true;
        }
        m_finished.notify_all();
    }
}
