#include "dialogs/ModalFromWorker.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "dialogs/DialogResult.h"

namespace dialogs {

int RunModalFromWorker(std::function<int()> runOnGui, QObject* guiContext) {
    if (guiContext == nullptr || !runOnGui) return kResultCancel;
    // A blocking call into one's own thread would wait for itself forever.
    if (QThread::currentThread() == guiContext->thread()) return runOnGui();
    int result = kResultCancel;
    const bool delivered = QMetaObject::invokeMethod(
        guiContext, [&runOnGui] { return runOnGui(); }, Qt::BlockingQueuedConnection, &result);
    return delivered ? result : kResultCancel;
}

}  // namespace dialogs
