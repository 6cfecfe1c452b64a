// SPDX-License-Identifier: MIT
#pragma once
// The threads a main window owns (the run, the wait): started here or taken
// over, and joined when the window goes, while the GUI thread keeps serving
// the calls they wait on.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WindowThreads {
public:
    // Starts `work` on a thread of its own. Callable from any thread.
    void Start(std::function<void()> work);
    // Takes over a thread started elsewhere; its end is not known, so it
    // always counts as working, and is joined without serving.
    void Adopt(std::thread thread);
    // Whether a thread may still be working.
    bool HasWorking();
    // Joins every thread; while a started one still works, `serve` runs
    // over and over (the GUI thread's waiting calls).
    void JoinAll(const std::function<void()>& serve);

private:
    struct OwnedThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;  // null for adopted threads
    };
    std::mutex m_mutex;
    std::vector<OwnedThread> m_threads;
};
