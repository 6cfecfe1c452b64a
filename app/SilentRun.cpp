// SPDX-License-Identifier: MIT
#include "app/CUSBRefirmApp.h"
#include "config/CConfig.h"
#include "platform/UpdateJournal.h"
#include "printer/CUSBaccess.h"
#include "run/UnattendedRun.h"

// The whole update on the calling thread, with no window; its run result
// becomes the exit status.
std::int32_t CUSBRefirmApp::SilentRun() {
    CConfig config;
    config.Load();
    CUSBaccess access;
    UnattendedRunHooks hooks;
    hooks.journal = &platform::SystemJournal();
    return RunUnattendedUpdate(config, access, hooks).result;
}
