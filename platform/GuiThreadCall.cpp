// SPDX-License-Identifier: MIT
#include "platform/GuiThreadCall.h"

#include <QThread>

GuiThreadCaller::GuiThreadCaller(QObject* parent)
    : QObject(parent),
      // Invoked by name, so the wake-up event is made and freed inside Qt alone:
      // a slot object made here and freed on the GUI thread would cross threads
      // through Qt's own (uninstrumented) queue lock, which ThreadSanitizer
      // cannot see.
      m_queue([this] { QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection); }) {}

GuiThreadCaller::~GuiThreadCaller() = default;

void GuiThreadCaller::AbandonAll() { GuiWorkQueue::AbandonAll(); }

void GuiThreadCaller::Run(const std::function<void()>& work) {
    if (GuiWorkQueue::Abandoned()) return;
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    m_queue.RunAndWait(work);
}

void GuiThreadCaller::Post(std::function<void()> work) { m_queue.Post(std::move(work)); }

void GuiThreadCaller::RunPending() { m_queue.RunPending(); }
