#include "run/UnattendedRun.h"

#include "config/CConfig.h"
#include "config/Codes.h"
#include "printer/CUSBaccess.h"
#include "run/UpdateSteps.h"

namespace {

class UnattendedRun {
public:
    UnattendedRun(const CConfig& config, CUSBaccess& access, const UnattendedRunHooks& hooks)
        : m_config(config), m_access(access), m_hooks(hooks) {}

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
    // of every step that decides it; true when the printer was updated.
    bool HandlePrinter() {
        if (CheckPrinter(m_access) != PrinterCheck::Ready) {
            m_outcome.result = runresult::kCommunicationFailed;
            return false;
        }
        // Without conditions nothing is updated and the result stays as it was.
        if (m_config.GetConditionCount() <= 0) return false;
        const auto condition = ChooseCondition(m_config, m_access.GetPrinterVersion());
        if (!condition) {
            m_outcome.result = runresult::kVersionOutside;
            return false;
        }
        const auto path = FirmwarePath(*condition);
        if (!path) {
            m_outcome.result = runresult::kCancelled;
            return false;
        }
        return Send(*path);
    }

    std::optional<std::string> FirmwarePath(std::int32_t condition) {
        if (!m_hooks.chooseFile || !OffersFileChoice(m_config, condition)) {
            return m_config.GetFirmwarePath(condition);
        }
        m_outcome.fileChoice = FileChoice::Confirmed;
        auto name = m_hooks.chooseFile(condition);
        if (!name) {
            m_outcome.fileChoice = FileChoice::Cancelled;
            return std::nullopt;
        }
        return m_config.MakeFirmwarePath(*name);
    }

    bool Send(const std::string& path) {
        switch (SendFirmware(m_access, path)) {
            case UpdateOutcome::Updated:
                m_outcome.result = runresult::kSuccess;
                if (m_hooks.printerUpdated) m_hooks.printerUpdated();
                return true;
            case UpdateOutcome::LoadFailed:
                m_outcome.result = runresult::kSearchOrFirmwareFailed;
                return false;
            case UpdateOutcome::HeaderFailed:
            case UpdateOutcome::DataFailed:
                m_outcome.result = runresult::kCommunicationFailed;
                return false;
        }
        return false;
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
};

}  // namespace

UnattendedRunOutcome RunUnattendedUpdate(const CConfig& config, CUSBaccess& access,
                                         const UnattendedRunHooks& hooks) {
    return UnattendedRun(config, access, hooks).Run();
}
