// SPDX-License-Identifier: MIT
#pragma once
// Runs a piece of work on the thread that owns the window, so that a worker
// thread can drive the window's widgets as if it called them directly: either
// waiting until the work has run, or handing it over and going on. The queue
// is GuiWorkQueue's; Qt only wakes the GUI thread.

#include <QObject>

#include <functional>

#include "platform/GuiWorkQueue.h"

class GuiThreadCaller : public QObject {
    Q_OBJECT
public:
    // Lives on the thread that constructs it (the GUI thread).
    explicit GuiThreadCaller(QObject* parent = nullptr);
    ~GuiThreadCaller() override;

    // Runs `work` on this object's thread and returns when it has finished.
    // On that thread itself the work runs at once. The owning thread must keep
    // processing events while a call from another thread is pending.
    void Run(const std::function<void()>& work);

    // Hands `work` to this object's thread and returns at once. Work handed
    // over runs in order with every other call, before any later Run.
    void Post(std::function<void()> work);

    // Runs the calls waiting now, on the owning thread; for when that thread
    // must wait for a worker outside its event loop.
    Q_INVOKABLE void RunPending();

    // For a program that ends because its display has gone: from now on no
    // call of any caller runs, and every waiting or later Run returns at once
    // without its work. Nothing on the GUI thread may return to the event
    // loop afterwards; the program ends instead.
    static void AbandonAll();

private:
    GuiWorkQueue m_queue;
};
