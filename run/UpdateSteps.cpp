// SPDX-License-Identifier: MIT
#include "run/UpdateSteps.h"

#include <chrono>
#include <thread>

#include "config/CConfig.h"
#include "printer/CUSBaccess.h"

// Holds the per-printer steps, each of which stops at its first failure and returns which step
// failed. The version a passed check makes available goes to ChooseCondition, whose index selects
// the firmware that SendFirmware then transfers.
PrinterCheck CheckPrinter(CUSBaccess& access) {
    if (access.ReadStatus() != 0) return PrinterCheck::StatusFailed;
    if (access.IsNotReady()) return PrinterCheck::NotReady;
    if (access.ReadIdentity() != 0) return PrinterCheck::IdentityFailed;
    return PrinterCheck::Ready;
}

// Bounds are inclusive and the first match wins: with ranges 100 to 199 and 150 to 250, version
// 150 picks index 0, 200 picks 1 and 251 none. If VERSIONCHECK goes off midway, the condition just
// reached is returned, not index 0.
std::optional<std::int32_t> ChooseCondition(const CConfig& config, std::uint16_t printerVersion) {
    const std::int32_t count = config.GetConditionCount();
    for (std::int32_t i = 0; i < count; ++i) {
        // VERSIONCHECK is read again for every condition: the file may change under us.
        if (!config.IsVersionCheckOn()) return i;
        if (config.GetLowerVersion(i) <= printerVersion &&
            printerVersion <= config.GetUpperVersion(i)) {
            return i;
        }
    }
    return std::nullopt;
}

bool OffersFileChoice(const CConfig& config, std::int32_t condition) {
    return config.GetFileCount(condition) > 1;
}

UpdateOutcome SendFirmware(CUSBaccess& access, const std::string& firmwarePath,
                           const TransferHooks& hooks) {
    // Loading comes first, so a bad file ends the update before anything is sent.
    if (access.LoadFirmware(firmwarePath) != 0) return UpdateOutcome::LoadFailed;
    if (access.SendFirmwareHeader() != 0) return UpdateOutcome::HeaderFailed;
    // Runs only after the header was accepted, so a display never announces a transfer that
    // stopped there.
    if (hooks.beforeData) hooks.beforeData(access.GetFirmwareVersion());
    const std::int32_t sent = hooks.progress ? access.SendFirmwareDataWithProgress(*hooks.progress)
                                             : access.SendFirmwareData();
    return sent == 0 ? UpdateOutcome::Updated : UpdateOutcome::DataFailed;
}

void WaitForRestart(std::int32_t seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}
