#pragma once
// Runs a modal dialog for a worker thread. Qt widgets live on the GUI thread,
// so the worker asks the GUI thread to build and run the dialog and waits for
// its result: seen from the worker, an ordinary modal call.

#include <functional>

class QObject;

namespace dialogs {

// Runs runOnGui on the thread of guiContext (an object living on the GUI
// thread, e.g. the main window) and returns its result. Called on that thread
// itself, it runs runOnGui directly. The GUI thread must keep processing
// events meanwhile: never call this from a worker the GUI thread is joining.
// Returns 2 (cancel) when the call cannot be delivered.
int RunModalFromWorker(std::function<int()> runOnGui, QObject* guiContext);

}  // namespace dialogs
