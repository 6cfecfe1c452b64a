// SPDX-License-Identifier: MIT
#include "run/PrinterUpdate.h"

#include "config/CConfig.h"
#include "config/Codes.h"
#include "config/VersionCondition.h"
#include "printer/CUSBaccess.h"

namespace {

// Status command, not-ready flag, identity command; nullopt when all passed.
std::optional<PrinterOutcome> CheckPrinter(CUSBaccess& access) {
    if (access.ReadStatus() != 0) return PrinterOutcome::StatusFailed;
    if (access.IsNotReady()) return PrinterOutcome::NotReady;
    if (access.ReadIdentity() != 0) return PrinterOutcome::IdentityFailed;
    return std::nullopt;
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

// Loads the firmware file and sends its header and data.
PrinterOutcome SendFirmware(CUSBaccess& access, const std::string& firmwarePath,
                            const TransferHooks& hooks) {
    if (access.LoadFirmware(firmwarePath) != 0) return PrinterOutcome::LoadFailed;
    if (access.SendFirmwareHeader() != 0) return PrinterOutcome::HeaderFailed;
    if (hooks.beforeData) hooks.beforeData(access.GetFirmwareVersion());
    const std::int32_t sent = hooks.progress ? access.SendFirmwareDataWithProgress(*hooks.progress)
                                             : access.SendFirmwareData();
    return sent == 0 ? PrinterOutcome::Updated : PrinterOutcome::DataFailed;
}

}  // namespace

PrinterOutcome UpdatePrinter(const CConfig& config, CUSBaccess& access,
                             const PrinterUpdateHooks& hooks, PrinterUpdateFacts* facts) {
    PrinterUpdateFacts unused;
    PrinterUpdateFacts& learnt = facts != nullptr ? *facts : unused;
    learnt = {};
    if (const auto failed = CheckPrinter(access)) return *failed;
    const std::uint16_t version = access.GetPrinterVersion();
    learnt.printerVersion = version;
    if (hooks.versionRead) hooks.versionRead(version);
    if (config.GetConditionCount() <= 0) return PrinterOutcome::NoConditions;
    const auto condition = ChooseCondition(config, version);
    if (!condition) return PrinterOutcome::VersionOutside;
    const auto path = FirmwarePath(config, *condition, hooks);
    if (!path) return PrinterOutcome::ChoiceCancelled;
    learnt.firmwarePath = *path;
    return SendFirmware(access, *path, hooks.transfer);
}

namespace {

struct OutcomeFacts {
    PrinterOutcome outcome;
    const char* name;
    std::int32_t runResult;
};

constexpr OutcomeFacts kOutcomeFacts[] = {
    {PrinterOutcome::StatusFailed, "status-failed", runresult::kCommunicationFailed},
    {PrinterOutcome::NotReady, "not-ready", runresult::kCommunicationFailed},
    {PrinterOutcome::IdentityFailed, "identity-failed", runresult::kCommunicationFailed},
    {PrinterOutcome::NoConditions, "no-conditions", runresult::kSuccess},
    {PrinterOutcome::VersionOutside, "version-outside", runresult::kVersionOutside},
    {PrinterOutcome::ChoiceCancelled, "choice-cancelled", runresult::kCancelled},
    {PrinterOutcome::LoadFailed, "load-failed", runresult::kSearchOrFirmwareFailed},
    {PrinterOutcome::HeaderFailed, "header-failed", runresult::kCommunicationFailed},
    {PrinterOutcome::DataFailed, "data-failed", runresult::kCommunicationFailed},
    {PrinterOutcome::Updated, "updated", runresult::kSuccess},
};

const OutcomeFacts& FactsOf(PrinterOutcome outcome) {
    for (const OutcomeFacts& facts : kOutcomeFacts) {
        if (facts.outcome == outcome) return facts;
    }
    return kOutcomeFacts[0];
}

}  // namespace

std::int32_t RunResultOf(PrinterOutcome outcome) { return FactsOf(outcome).runResult; }

const char* OutcomeName(PrinterOutcome outcome) { return FactsOf(outcome).name; }

bool FirmwareWasLoaded(PrinterOutcome outcome) {
    return outcome == PrinterOutcome::HeaderFailed || outcome == PrinterOutcome::DataFailed ||
           outcome == PrinterOutcome::Updated;
}
