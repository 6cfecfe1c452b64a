// SPDX-License-Identifier: MIT
#include "run/UnattendedRun.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "config/CConfig.h"
#include "config/Codes.h"
#include "printer/CUSBaccess.h"
#include "run/PrinterUpdate.h"

namespace {

// Sleeps for the package's restart time; a negative time waits 0 seconds.
void WaitForRestart(std::int32_t seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

class UnattendedRun {
public:
    UnattendedRun(const CConfig& config, CUSBaccess& access, const UnattendedRunHooks& hooks)
        : m_config(config), m_access(access), m_hooks(hooks), m_printerHooks(MakePrinterHooks()) {}

    UnattendedRunOutcome Run() {
        if (m_access.FindPrinters(m_config.GetDeviceMatchText(), m_config.GetDriverName()) != 0) {
            m_outcome.result = runresult::kSearchOrFirmwareFailed;
        } else if (m_config.m_multiple == 0) {
            RunSinglePrinter();
        } else {
            RunSeveralPrinters();
        }
        return m_outcome;
    }

private:
    void RunSinglePrinter() {
        if (m_access.GetPrinterCount() != 1) {
            m_outcome.result = runresult::kNoPrinter;
            return;
        }
        if (HandlePrinter()) Wait();
    }

    void RunSeveralPrinters() {
        const std::int32_t count = m_access.GetPrinterCount();
        if (count == 0) {
            m_outcome.result = runresult::kNoPrinter;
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
        const PrinterOutcome outcome = UpdatePrinter(m_config, m_access, m_printerHooks);
        // Without conditions nothing is updated and the result stays as it was.
        if (outcome != PrinterOutcome::NoConditions) m_outcome.result = RunResultOf(outcome);
        if (!m_access.GetRefusalNotice().empty()) TellRefusal(m_access.GetRefusalNotice());
        if (outcome != PrinterOutcome::Updated) return false;
        if (m_hooks.printerUpdated) m_hooks.printerUpdated();
        return true;
    }

    void TellRefusal(const std::string& notice) const {
        if (m_hooks.printerRefused) {
            m_hooks.printerRefused(notice);
        } else {
            std::fprintf(stderr, "%s\n", notice.c_str());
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
    PrinterUpdateHooks m_printerHooks;
};

}  // namespace

UnattendedRunOutcome RunUnattendedUpdate(const CConfig& config, CUSBaccess& access,
                                         const UnattendedRunHooks& hooks) {
    return UnattendedRun(config, access, hooks).Run();
}
