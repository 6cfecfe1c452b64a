// SPDX-License-Identifier: MIT
#include "app/window/WindowThreads.h"

#include <algorithm>
#include <chrono>

void WindowThreads::Start(std::function<void()> work) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), finished] {
        work();
        finished->store(true);
    });
    std::lock_guard lock(m_mutex);
    m_threads.push_back(OwnedThread{std::move(thread), std::move(finished)});
}

void WindowThreads::Adopt(std::thread thread) {
    std::lock_guard lock(m_mutex);
    m_threads.push_back(OwnedThread{std::move(thread), nullptr});
}

bool WindowThreads::HasWorking() {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_threads.begin(), m_threads.end(), [](const OwnedThread& owned) {
        return !owned.finished || !owned.finished->load();
    });
}

void WindowThreads::JoinAll(const std::function<void()>& serve) {
    std::vector<OwnedThread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (OwnedThread& owned : threads) {
        // The event loop may have ended while the thread still waits on a call
        // to the GUI thread (Exit pressed the moment it was enabled): serve it.
        while (owned.finished && !owned.finished->load()) {
            serve();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (owned.thread.joinable()) owned.thread.join();
    }
}
