// SPDX-License-Identifier: MIT
#include "run/PrinterUpdate.h"

#include "config/CConfig.h"
#include "printer/CUSBaccess.h"

namespace {

PrinterOutcome FromCheck(PrinterCheck check) {
    switch (check) {
        case PrinterCheck::StatusFailed:
            return PrinterOutcome::StatusFailed;
        case PrinterCheck::NotReady:
            return PrinterOutcome::NotReady;
        case PrinterCheck::IdentityFailed:
        case PrinterCheck::Ready:
            break;
    }
    return PrinterOutcome::IdentityFailed;
}

PrinterOutcome FromTransfer(UpdateOutcome outcome) {
    switch (outcome) {
        case UpdateOutcome::Updated:
            return PrinterOutcome::Updated;
        case UpdateOutcome::LoadFailed:
            return PrinterOutcome::LoadFailed;
        case UpdateOutcome::HeaderFailed:
            return PrinterOutcome::HeaderFailed;
        case UpdateOutcome::DataFailed:
            break;
    }
    return PrinterOutcome::DataFailed;
}

// The firmware file for the chosen condition; nullopt when the choice was cancelled.
std::optional<std::string> FirmwarePath(const CConfig& config, std::int32_t condition,
                                        const PrinterUpdateHooks& hooks) {
    if (!hooks.chooseFile || !OffersFileChoice(config, condition)) {
        return config.GetFirmwarePath(condition);
    }
    auto name = hooks.chooseFile(condition);
    if (!name) return std::nullopt;
    return config.MakeFirmwarePath(*name);
}

}  // namespace

PrinterOutcome UpdatePrinter(const CConfig& config, CUSBaccess& access,
                             const PrinterUpdateHooks& hooks) {
    const PrinterCheck check = CheckPrinter(access);
    if (check != PrinterCheck::Ready) return FromCheck(check);
    const std::uint16_t version = access.GetPrinterVersion();
    if (hooks.versionRead) hooks.versionRead(version);
    if (config.GetConditionCount() <= 0) return PrinterOutcome::NoConditions;
    const auto condition = ChooseCondition(config, version);
    if (!condition) return PrinterOutcome::VersionOutside;
    const auto path = FirmwarePath(config, *condition, hooks);
    if (!path) return PrinterOutcome::ChoiceCancelled;
    return FromTransfer(SendFirmware(access, *path, hooks.transfer));
}
