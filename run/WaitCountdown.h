// SPDX-License-Identifier: MIT
#pragma once
// The wait after a successful update: counts the printer's restart time on the
// main window's progress bar in one-second steps, then hides the bar, enables
// Exit and shows the closing text.

#include <chrono>
#include <cstdint>
#include <functional>

class IWaitDisplay;

struct WaitCountdownParams {
    IWaitDisplay* dialog;  // the main window; not owned
    std::int32_t seconds;  // RFM_TIME when the wait starts; 0 or less makes no step
};

// How the countdown sleeps between steps; tests count the sleeps instead.
using CountdownSleep = std::function<void(std::chrono::milliseconds)>;

// Thread procedure. The record is filled before the thread starts and only
// read here. Returns 0.
int WaitCountdown(WaitCountdownParams* params);
int WaitCountdown(WaitCountdownParams* params, const CountdownSleep& sleep);
