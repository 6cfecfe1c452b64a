// SPDX-License-Identifier: MIT
#pragma once
// What a modal run of the updater's dialogs returns.

namespace dialogs {
constexpr int kResultOk = 1;      // accepted, a file chosen and confirmed
constexpr int kResultCancel = 2;  // declined, cancelled, closed, or could not be shown
}  // namespace dialogs
