// SPDX-License-Identifier: MIT
#include "dialogs/ModalFromWorker.h"

#include "dialogs/DialogResult.h"
#include "platform/GuiThreadCall.h"

namespace dialogs {

// The result starts as cancel, so if runOnGui is not run, the worker sees a refusal.
int RunModalFromWorker(const std::function<int()>& runOnGui, GuiThreadCaller& gui) {
    int result = kResultCancel;
    gui.Run([&] { result = runOnGui(); });
    return result;
}

}  // namespace dialogs
