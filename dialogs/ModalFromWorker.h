// SPDX-License-Identifier: MIT
#pragma once
// Runs a modal dialog for a worker thread. Qt widgets live on the GUI thread,
// so the worker asks the GUI thread to build and run the dialog and waits for
// its result: seen from the worker, an ordinary modal call.

#include <functional>

class GuiThreadCaller;

namespace dialogs {

// Runs runOnGui on the caller's (GUI) thread and returns its result, 1 or 2.
// Called on that thread itself, it runs runOnGui directly. The GUI thread must
// keep processing events meanwhile: never call this from a worker the GUI
// thread is joining.
int RunModalFromWorker(const std::function<int()>& runOnGui, GuiThreadCaller& gui);

}  // namespace dialogs
