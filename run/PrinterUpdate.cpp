// SPDX-License-Identifier: MIT
#include "run/PrinterUpdate.h"

#include "config/CConfig.h"
#include "config/Codes.h"
#include "config/VersionCondition.h"
#include "printer/CUSBaccess.h"

namespace {

// Status command, not-ready flag, identity command; nullopt when all passed.
std::optional<PrinterOutcome> CheckPrinter(CUSBaccess& access) {
    // The order matters: the ready flag is consulted only after a status command that succeeded,
    // and the identity command goes only to a printer that is ready. Zero means success for both
    // commands.
    if (access.ReadStatus() != 0) return PrinterOutcome::StatusFailed;
    if (access.IsNotReady()) return PrinterOutcome::NotReady;
    if (access.ReadIdentity() != 0) return PrinterOutcome::IdentityFailed;
    return std::nullopt;
}

// The firmware file for the chosen condition; nullopt when the choice was cancelled.
std::optional<std::string> FirmwarePath(const CConfig& config, std::int32_t condition,
                                        const PrinterUpdateHooks& hooks) {
    // Without a chooseFile hook, as with the default hooks, nobody is asked even if the condition
    // offers several files.
    if (!hooks.chooseFile || !OffersFileChoice(config, condition)) {
        return config.GetFirmwarePath(condition);
    }
    auto name = hooks.chooseFile(condition);
    if (!name) return std::nullopt;
    return config.MakeFirmwarePath(*name);
}

// Loads the firmware file and sends its header and data.
PrinterOutcome SendFirmware(CUSBaccess& access, const std::string& firmwarePath,
                            const TransferHooks& hooks) {
    // Loading comes before any sending, so a missing or unusable file ends the update before a
    // header goes to the printer.
    if (access.LoadFirmware(firmwarePath) != 0) return PrinterOutcome::LoadFailed;
    if (access.SendFirmwareHeader() != 0) return PrinterOutcome::HeaderFailed;
    if (hooks.beforeData) hooks.beforeData(access.GetFirmwareVersion());
    // Both variants return 0 for success; the sink only decides which one runs, not how the
    // outcome is judged.
    const std::int32_t sent = hooks.progress ? access.SendFirmwareDataWithProgress(*hooks.progress)
                                             : access.SendFirmwareData();
    return sent == 0 ? PrinterOutcome::Updated : PrinterOutcome::DataFailed;
}

}  // namespace

PrinterOutcome UpdatePrinter(const CConfig& config, CUSBaccess& access,
                             const PrinterUpdateHooks& hooks) {
    if (const auto failed = CheckPrinter(access)) return *failed;
    const std::uint16_t version = access.GetPrinterVersion();
    // Reported before the conditions are looked at, so a run learns the version even when the
    // outcome is NoConditions or VersionOutside.
    if (hooks.versionRead) hooks.versionRead(version);
    // Has to precede ChooseCondition, so that a package without conditions is told apart from one
    // whose conditions do not match. A negative count is treated like zero.
    if (config.GetConditionCount() <= 0) return PrinterOutcome::NoConditions;
    const auto condition = ChooseCondition(config, version);
    if (!condition) return PrinterOutcome::VersionOutside;
    const auto path = FirmwarePath(config, *condition, hooks);
    if (!path) return PrinterOutcome::ChoiceCancelled;
    return SendFirmware(access, *path, hooks.transfer);
}

std::int32_t RunResultOf(PrinterOutcome outcome) {
    // Every outcome is listed and there is no default, so compilers that check enum switches can
    // point out a newly added one. The five that break, from StatusFailed to DataFailed, share
    // kCommunicationFailed.
    switch (outcome) {
        case PrinterOutcome::Updated:
        case PrinterOutcome::NoConditions:
            return runresult::kSuccess;
        case PrinterOutcome::VersionOutside:
            return runresult::kVersionOutside;
        case PrinterOutcome::ChoiceCancelled:
            return runresult::kCancelled;
        case PrinterOutcome::LoadFailed:
            return runresult::kSearchOrFirmwareFailed;
        case PrinterOutcome::StatusFailed:
        case PrinterOutcome::NotReady:
        case PrinterOutcome::IdentityFailed:
        case PrinterOutcome::HeaderFailed:
        case PrinterOutcome::DataFailed:
            break;
    }
    return runresult::kCommunicationFailed;
}
