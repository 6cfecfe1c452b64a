// SPDX-License-Identifier: MIT
#pragma once
// Work that worker threads hand to the GUI thread, whatever the window
// toolkit: either waiting until it has run, or handing it over and going on.
// Both kinds go through one queue and run in the order they were asked for.
// The toolkit's only part is the wake-up: it makes the GUI thread call
// RunPending soon.
//
// The hand-over goes through a std::mutex and condition variable: the wake-up
// carries no data, so every access to shared data is ordered by primitives
// that ThreadSanitizer understands, and a waiting worker can be let go
// without its work (AbandonAll) when the program must end.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class GuiWorkQueue {
public:
    // `wake` is called from any thread after work was queued.
    explicit GuiWorkQueue(std::function<void()> wake);
    ~GuiWorkQueue();
    GuiWorkQueue(const GuiWorkQueue&) = delete;
    GuiWorkQueue& operator=(const GuiWorkQueue&) = delete;

    // From a thread other than the GUI thread: queues `work` and returns when
    // the GUI thread has run it, or at once once the queues are abandoned.
    void RunAndWait(const std::function<void()>& work);
    // Queues `work` and returns at once; it runs before any later call.
    void Post(std::function<void()> work);
    // The calls waiting now, on the GUI thread.
    void RunPending();

    // For a program that ends because its display or session has gone: from
    // now on no call of any queue runs, and every waiting or later call
    // returns at once without its work.
    static void AbandonAll();
    static bool Abandoned();

private:
    struct PendingCall {
        const std::function<void()>* work = nullptr;  // a waiting caller's work
        std::function<void()> postedWork;             // work handed over
        bool* done = nullptr;                         // set when a waiting caller's work ran
    };

    void Enqueue(PendingCall call);

    std::function<void()> m_wake;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::deque<PendingCall> m_pending;
};
