#pragma once
// Runs a piece of work on the thread that owns the window and waits until it
// has run, so that a worker thread can drive the window's widgets as if it
// called them directly.

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class GuiThreadCaller : public QObject {
    Q_OBJECT
public:
    // Lives on the thread that constructs it (the GUI thread).
    explicit GuiThreadCaller(QObject* parent = nullptr);

    // Runs `work` on this object's thread and returns when it has finished.
    // On that thread itself the work runs at once. The owning thread must keep
    // processing events while a call from another thread is pending.
    void Run(const std::function<void()>& work);

private slots:
    void RunPending();

private:
    struct PendingCall {
        const std::function<void()>* work;
        bool done = false;
    };

    // The hand-over goes through a std::mutex and condition variable rather
    // than Qt's blocking queued connection: the event only wakes the GUI thread
    // and carries no data, so every access to shared data is ordered by
    // primitives that ThreadSanitizer understands.
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::deque<PendingCall*> m_pending;
};
