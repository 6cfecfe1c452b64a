// SPDX-License-Identifier: MIT
#include "app/win32/GuiThreadQueue.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Every queue, so that all their waiting workers can be let go at once.
std::mutex g_queuesMutex;
std::vector<GuiThreadQueue*> g_queues;
std::atomic<bool> g_abandoned{false};

}  // namespace

GuiThreadQueue::GuiThreadQueue() : m_guiThread(::GetCurrentThreadId()) {
    std::lock_guard lock(g_queuesMutex);
    g_queues.push_back(this);
}

GuiThreadQueue::~GuiThreadQueue() {
    std::lock_guard lock(g_queuesMutex);
    g_queues.erase(std::remove(g_queues.begin(), g_queues.end(), this), g_queues.end());
}

void GuiThreadQueue::SetWindow(HWND window) {
    std::lock_guard lock(m_mutex);
    m_window = window;
}

void GuiThreadQueue::AbandonAll() {
    g_abandoned.store(true);
    std::lock_guard lock(g_queuesMutex);
    for (GuiThreadQueue* queue : g_queues) {
        // Taken and let go, so no waiter can miss the flag between its check
        // and its wait.
        { std::lock_guard queueLock(queue->m_mutex); }
        queue->m_finished.notify_all();
    }
}

void GuiThreadQueue::Enqueue(PendingCall call) {
    HWND window = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(call));
        window = m_window;
    }
    if (window != nullptr) ::PostMessageW(window, kWakeMessage, 0, 0);
}

void GuiThreadQueue::Run(const std::function<void()>& work) {
    if (g_abandoned.load()) return;
    if (OnGuiThread()) {
        work();
        return;
    }
    bool done = false;
    Enqueue(PendingCall{&work, {}, &done});
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&done] { return done || g_abandoned.load(); });
}

void GuiThreadQueue::Post(std::function<void()> work) {
    if (g_abandoned.load()) return;
    Enqueue(PendingCall{nullptr, std::move(work), nullptr});
}

bool GuiThreadQueue::HasPending() {
    std::lock_guard lock(m_mutex);
    return !m_pending.empty();
}

void GuiThreadQueue::RunPending() {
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
