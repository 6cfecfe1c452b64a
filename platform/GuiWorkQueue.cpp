// SPDX-License-Identifier: MIT
#include "platform/GuiWorkQueue.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Every queue, so that all their waiting workers can be let go at once.
std::mutex g_queuesMutex;
std::vector<GuiWorkQueue*> g_queues;
std::atomic<bool> g_abandoned{false};

}  // namespace

GuiWorkQueue::GuiWorkQueue(std::function<void()> wake) : m_wake(std::move(wake)) {
    std::lock_guard lock(g_queuesMutex);
    g_queues.push_back(this);
}

GuiWorkQueue::~GuiWorkQueue() {
    std::lock_guard lock(g_queuesMutex);
    g_queues.erase(std::remove(g_queues.begin(), g_queues.end(), this), g_queues.end());
}

bool GuiWorkQueue::Abandoned() { return g_abandoned.load(); }

void GuiWorkQueue::AbandonAll() {
    g_abandoned.store(true);
    std::lock_guard lock(g_queuesMutex);
    for (GuiWorkQueue* queue : g_queues) {
        // Taken and let go, so no waiter can miss the flag between its check
        // and its wait.
        { std::lock_guard queueLock(queue->m_mutex); }
        queue->m_finished.notify_all();
    }
}

void GuiWorkQueue::Enqueue(PendingCall call) {
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(call));
    }
    m_wake();
}

void GuiWorkQueue::RunAndWait(const std::function<void()>& work) {
    if (g_abandoned.load()) return;
    bool done = false;
    Enqueue(PendingCall{&work, {}, &done});
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&done] { return done || g_abandoned.load(); });
}

void GuiWorkQueue::Post(std::function<void()> work) {
    if (g_abandoned.load()) return;
    Enqueue(PendingCall{nullptr, std::move(work), nullptr});
}

void GuiWorkQueue::RunPending() {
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
