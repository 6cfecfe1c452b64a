// SPDX-License-Identifier: MIT
#include "run/UnattendedRun.h"

#include <chrono>
#include <thread>

#include "config/CConfig.h"
#include "config/Codes.h"
#include "platform/StandardStreams.h"
#include "printer/CUSBaccess.h"
#include "run/PrinterUpdate.h"
#include "run/RunVoice.h"

namespace {

// Sleeps for the package's restart time; a negative time waits 0 seconds.
void WaitForRestart(std::int32_t seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

class UnattendedRun {
public:
    UnattendedRun(const CConfig& config, CUSBaccess& access, const UnattendedRunHooks& hooks)
        : m_config(config),
          m_access(access),
          m_hooks(hooks),
          m_printerHooks(MakePrinterHooks()),
          m_standardErrorVoice(RunVoice::OnStandardError()),
          m_voice(hooks.voice != nullptr ? *hooks.voice : m_standardErrorVoice),
          m_record(config, hooks.mode, hooks.journal) {}

    UnattendedRunOutcome Run() {
        if (m_access.FindPrinters(m_config.GetDeviceMatchText(), m_config.GetDriverName()) != 0) {
            m_outcome.result = runresult::kSearchOrFirmwareFailed;
            m_voice.SearchFailed();
        } else if (m_config.m_multiple == 0) {
            RunSinglePrinter();
        } else {
            RunSeveralPrinters();
        }
        m_record.EndRun(m_outcome.result);
        m_voice.RunEnded(m_outcome.result);
        return m_outcome;
    }

private:
    void RunSinglePrinter() {
        if (m_access.GetPrinterCount() != 1) {
            m_outcome.result = runresult::kNoPrinter;
            m_voice.WrongPrinterCount(m_access.GetPrinterCount());
            return;
        }
        if (HandlePrinter()) Wait();
    }

    void RunSeveralPrinters() {
        const std::int32_t count = m_access.GetPrinterCount();
        if (count == 0) {
            m_outcome.result = runresult::kNoPrinter;
            m_voice.WrongPrinterCount(count);
            return;
        }
        bool updated = false;
        for (std::int32_t n = 0; n < count; ++n) {
            updated = HandlePrinter() || updated;
            m_access.NextPrinter();
        }
        if (updated) Wait();
    }

    // One printer, from its checks to the end of the transfer. Sets the result
    // of every outcome that decides it; true when the printer was updated.
    bool HandlePrinter() {
        m_printer =
            VoicedPrinter{m_access.GetDeviceNode(), m_access.GetSerialNumber(), {}, {}, false};
        PrinterUpdateFacts facts;
        const PrinterOutcome outcome = UpdatePrinter(m_config, m_access, m_printerHooks, &facts);
        // Without conditions nothing is updated and the result stays as it was.
        if (outcome != PrinterOutcome::NoConditions) m_outcome.result = RunResultOf(outcome);
        if (!m_access.GetRefusalNotice().empty()) {
            TellRefusal(m_access.GetRefusalNotice());
            m_printer.refusalSaid = true;
        }
        m_record.AddPrinter(m_access, outcome, facts);
        m_voice.PrinterEnded(m_printer, outcome);
        if (outcome != PrinterOutcome::Updated) return false;
        if (m_hooks.printerUpdated) m_hooks.printerUpdated();
        return true;
    }

    void TellRefusal(const std::string& notice) const {
        if (m_hooks.printerRefused) {
            m_hooks.printerRefused(notice);
        } else {
            platform::PrintErrorLine(notice);
        }
    }

    // The run's file choice, which also notes how the last choice shown ended.
    std::optional<std::string> ChooseFile(std::int32_t condition) {
        m_outcome.fileChoice = FileChoice::Confirmed;
        auto name = m_hooks.chooseFile(condition);
        if (!name) m_outcome.fileChoice = FileChoice::Cancelled;
        return name;
    }

    PrinterUpdateHooks MakePrinterHooks() {
        PrinterUpdateHooks hooks;
        hooks.versionRead = [this](std::uint16_t version) { m_printer.printerVersion = version; };
        hooks.transfer.beforeData = [this](std::uint16_t version) {
            m_printer.firmwareVersion = version;
        };
        if (m_hooks.chooseFile) {
            hooks.chooseFile = [this](std::int32_t condition) { return ChooseFile(condition); };
        }
        return hooks;
    }

    void Wait() {
        // RFM_TIME is read when the wait starts, not when the run loaded the file.
        const std::int32_t seconds = m_config.ReadWaitSeconds();
        if (m_hooks.wait) {
            m_hooks.wait(seconds);
        } else {
            WaitForRestart(seconds);
        }
    }

    const CConfig& m_config;
    CUSBaccess& m_access;
    const UnattendedRunHooks& m_hooks;
    UnattendedRunOutcome m_outcome;
    VoicedPrinter m_printer;  // the printer being handled
    PrinterUpdateHooks m_printerHooks;
    RunVoice m_standardErrorVoice;
    RunVoice& m_voice;
    UpdateRecord m_record;
};

}  // namespace

UnattendedRunOutcome RunUnattendedUpdate(const CConfig& config, CUSBaccess& access,
                                         const UnattendedRunHooks& hooks) {
    return UnattendedRun(config, access, hooks).Run();
}
