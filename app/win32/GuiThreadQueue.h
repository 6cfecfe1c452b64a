// SPDX-License-Identifier: MIT
#pragma once
// Runs pieces of work on the thread that owns a window, for the worker
// threads that drive it: waiting until the work has run, or handing it over
// and going on. Both kinds go through one queue, so they run in the order
// they were asked for; a posted window message only wakes the GUI thread.
//
// The waiting side never hangs on the window: it waits on a condition
// variable, not in SendMessage, so that a GUI thread which must end the
// program (the session ends mid-transfer) can let every waiting worker go
// on without its work (AbandonAll) and wait for the transfer under way.

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class GuiThreadQueue {
public:
    // The message posted to `window` to wake its thread; its handler calls RunPending.
    static constexpr UINT kWakeMessage = WM_APP + 1;

    // Lives on the GUI thread, the one that constructs it.
    GuiThreadQueue();
    ~GuiThreadQueue();
    GuiThreadQueue(const GuiThreadQueue&) = delete;
    GuiThreadQueue& operator=(const GuiThreadQueue&) = delete;

    // The window whose thread runs the work; set once it exists.
    void SetWindow(HWND window);
    bool OnGuiThread() const { return ::GetCurrentThreadId() == m_guiThread; }

    // Runs `work` on the GUI thread and returns once it has run; on the GUI
    // thread itself at once. The GUI thread must keep taking messages (or
    // call RunPending) while a call from another thread is pending.
    void Run(const std::function<void()>& work);
    // Hands `work` over and returns at once; it runs before any later Run.
    void Post(std::function<void()> work);
    // The calls waiting now, on the GUI thread.
    void RunPending();
    // Whether a call waits for the GUI thread.
    bool HasPending();

    // From now on no call of any queue runs, and every waiting or later Run
    // returns at once without its work. For a program about to end.
    static void AbandonAll();

private:
    struct PendingCall {
        const std::function<void()>* work = nullptr;  // a waiting caller's work
        std::function<void()> postedWork;             // work handed over
        bool* done = nullptr;                         // set once a waiting caller's work ran
    };

    void Enqueue(PendingCall call);

    DWORD m_guiThread;
    HWND m_window = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::deque<PendingCall> m_pending;
};
