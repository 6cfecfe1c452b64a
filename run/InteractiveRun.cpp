// SPDX-License-Identifier: MIT
#include "run/InteractiveRun.h"

#include <string>

#include "config/CConfig.h"
#include "config/Codes.h"
#include "config/MessageFormat.h"
#include "platform/Locale.h"
#include "platform/StandardStreams.h"
#include "platform/UpdateJournal.h"
#include "printer/CUSBaccess.h"
#include "run/PrinterUpdate.h"
#include "run/RunDisplay.h"
#include "run/RunReport.h"
#include "run/UpdateRecord.h"

namespace {

// How a printer that was not updated is told, by outcome: its message, and
// whether several-printer mode shows it in the window too (single-printer
// mode always does). Without conditions several-printer mode says nothing.
struct FailureRule {
    PrinterOutcome outcome;
    std::int32_t message;
    bool shownWhenSeveral;
};

// NoConditions and Updated have no row, so FindFailureRule gives null for them. TellFailure
// answers NoConditions before the lookup in single-printer mode and relies on the null in
// several-printer mode.
constexpr FailureRule kFailureRules[] = {
    {PrinterOutcome::StatusFailed, msg::kStatusFailed, false},
    {PrinterOutcome::NotReady, msg::kNotReady, false},
    {PrinterOutcome::IdentityFailed, msg::kIdentityFailed, false},
    {PrinterOutcome::VersionOutside, msg::kNoConditionOrHeaderFailed, false},
    {PrinterOutcome::ChoiceCancelled, msg::kCancelled, true},
    {PrinterOutcome::LoadFailed, msg::kSearchOrLoadFailed, true},
    {PrinterOutcome::HeaderFailed, msg::kNoConditionOrHeaderFailed, false},
    {PrinterOutcome::DataFailed, msg::kDataFailed, false},
};

// The run result of a run that ends before its printers, for the record.
std::int32_t RunResultOfMessage(std::int32_t message) {
    // kNoPrinter and kSeveralPrinters both end up as runresult::kNoPrinter; the record's result
    // does not tell them apart, while the report gets the message itself.
    switch (message) {
        case msg::kCancelled:
            return runresult::kCancelled;
        case msg::kSearchOrLoadFailed:
            return runresult::kSearchOrFirmwareFailed;
        default:
            break;
    }
    return runresult::kNoPrinter;
}

const FailureRule* FindFailureRule(PrinterOutcome outcome) {
    for (const FailureRule& rule : kFailureRules) {
        if (rule.outcome == outcome) return &rule;
    }
    return nullptr;
}

// Carries one run from start to end. Prepare loads the configuration and finds the printers,
// UpdatePrinters takes them in turn through HandlePrinter, and EndRun hands the report to the
// window and starts the wait. The members carry results between these steps and are not reset, so
// each run needs an object of its own.
class InteractiveRun {
public:
    InteractiveRun(IRunDisplay& display, CUSBaccess& access, platform::IUpdateJournal* journal)
        : m_display(display),
          m_access(access),
          m_report(m_config),
          m_record(m_config, RunMode::Interactive, journal) {}

    void Run() {
        // When Prepare fails, Fail has already set m_result and the status text, so recording and
        // EndRun still follow and the user gets the report and the buttons.
        if (Prepare()) UpdatePrinters();
        // Recorded before the restart countdown starts; the window shows no result.
        m_record.EndRun(m_result);
        EndRun();
    }

private:
    std::string Message(std::int32_t n) const { return m_config.GetMessageText(n); }

    // Licence, mode and search; false when the run ends here.
    bool Prepare() {
        m_display.HideButtons();
        m_display.ClearStatus();
        // Until a printer is updated, ShowErrorStatus shows the error icon; the zero makes that
        // hold from the first failure on.
        m_display.SetUpdatedCount(0);
        m_config.Load();  // whatever it left unread stays at its default
        m_display.SetCaption(m_config.m_title);
        // The licence comes before the printer search, so a refusal ends the run without looking
        // for printers. An m_eula of 0 skips the question.
        if (m_config.m_eula != 0 && !AskLicence()) return Fail(msg::kCancelled);
        m_several = m_config.m_multiple != 0;
        m_model = m_config.GetModel();
        m_report.AddModelLine(m_model);
        // A nonzero return means the search itself failed; a search that worked but found nothing
        // is caught by the count below, with a different message.
        if (m_access.FindPrinters(m_config.GetDeviceMatchText(), m_config.GetDriverName()) != 0) {
            return Fail(msg::kSearchOrLoadFailed);
        }
        m_printerCount = m_access.GetPrinterCount();
        m_report.AddCountLine(m_printerCount);
        if (m_printerCount == 0) return Fail(msg::kNoPrinter);
        // Single-printer mode goes on with exactly one printer. With two connected it stops here,
        // before either is updated.
        if (!m_several && m_printerCount > 1) return Fail(msg::kSeveralPrinters);
        return true;
    }

    bool AskLicence() {
        const bool japanese = platform::IsJapaneseSystem();
        // The same language flag picks both the dialog's language and the licence file, so the two
        // agree.
        return m_display.AcceptLicence(japanese, m_config.m_title,
                                       m_config.GetLicencePath(japanese));
    }

    // The result is false in every case, so that Prepare can end the run with "return Fail(...)".
    bool Fail(std::int32_t message) {
        m_result = RunResultOfMessage(message);
        m_display.ShowErrorStatus(StatusLayout::BesideIcon, Message(message));
        m_report.AddMessageLine(message);
        return false;
    }

    void UpdatePrinters() {
        if (!m_several) {
            if (HandlePrinter() == PrinterOutcome::Updated) PrepareWait();
            return;
        }
        // A failed printer does not stop the loop. HandlePrinter works on the current printer of
        // m_access, so NextPrinter must follow each one, whatever its outcome.
        for (std::int32_t n = 0; n < m_printerCount; ++n) {
            HandlePrinter();
            m_access.NextPrinter();
        }
        ShowSeveralOutcome();
    }

    PrinterOutcome HandlePrinter() {
        // Read ahead of the update, so the report names the printer even when its first status
        // check fails.
        const std::string serial = m_access.GetSerialNumber();
        m_serialText = "Serial No.[" + serial + "]";
        m_report.AddSerialLine(serial);
        PrinterUpdateFacts facts;
        const PrinterOutcome outcome = UpdatePrinter(m_config, m_access, PrinterHooks(), &facts);
        // The window tells the outcome; the cause and its fix go to the terminal.
        if (const std::string& notice = m_access.GetRefusalNotice(); !notice.empty()) {
            platform::PrintErrorLine(notice);
        }
        // As the runs without a progress window count it, for the record.
        if (outcome != PrinterOutcome::NoConditions) m_result = RunResultOf(outcome);
        m_record.AddPrinter(m_access, outcome, facts);
        if (outcome == PrinterOutcome::Updated) {
            m_report.AddUpdatedLine(m_access.GetFirmwareVersion());
            // The display must learn the new count at once: if the first printer is updated and
            // the second fails to load its file, the second failure then shows the warning icon,
            // not the error icon.
            m_display.SetUpdatedCount(++m_updatedCount);
        } else {
            TellFailure(outcome);
        }
        return outcome;
    }

    // The lambdas capture this and the progress pointer refers to the display's own sink, so the
    // hooks must not outlive the run or the display.
    PrinterUpdateHooks PrinterHooks() {
        PrinterUpdateHooks hooks;
        hooks.versionRead = [this](std::uint16_t version) { m_report.AddVersionLine(version); };
        hooks.chooseFile = [this](std::int32_t condition) {
            return m_display.ChooseFirmwareFile(platform::IsJapaneseSystem(), condition);
        };
        // This runs after the header was accepted, so a printer that fails earlier does not switch
        // the window to the progress display.
        hooks.transfer.beforeData = [this](std::uint16_t firmwareVersion) {
            ShowTransfer(firmwareVersion);
        };
        hooks.transfer.progress = &m_display.TransferProgress();
        return hooks;
    }

    void ShowTransfer(std::uint16_t firmwareVersion) {
        m_display.ShowProgressDisplay();
        m_display.ShowStatusText(
            StatusLayout::BelowProgress,
            m_model + " " + m_serialText + "\n" +
                FormatMessageText(Message(msg::kTransferring), FormatVersionText(firmwareVersion)));
    }

    void TellFailure(PrinterOutcome outcome) {
        // In single-printer mode both outcomes get a warning icon and a closing line instead of an
        // error. VersionOutside does have a table row, but only several-printer mode reaches it.
        const bool noCondition =
            outcome == PrinterOutcome::NoConditions || outcome == PrinterOutcome::VersionOutside;
        if (!m_several && noCondition) {
            m_display.ShowWarningIcon();
            m_display.ShowStatusText(
                StatusLayout::BesideIcon,
                Message(msg::kNoConditionOrHeaderFailed) + "\n" + Message(msg::kClosingLine));
            m_report.AddMessageLine(msg::kNoConditionOrHeaderFailed);
            return;
        }
        const FailureRule* rule = FindFailureRule(outcome);
        if (rule == nullptr) return;  // several printers, no conditions: nothing to say
        // In several-printer mode a StatusFailed goes only into the report, while a LoadFailed is
        // also shown in the window; the report line below is written in both cases.
        if (!m_several || rule->shownWhenSeveral) {
            m_display.ShowErrorStatus(StatusLayout::BesideIcon, Message(rule->message));
        }
        m_report.AddMessageLine(rule->message);
    }

    void ShowSeveralOutcome() {
        // With no printer updated there is no restart to wait for, so m_waitPrepared stays false.
        // One updated printer is enough for the wait, even if others failed.
        if (m_updatedCount == 0) {
            // A progress bar left from a failed transfer stays as it is.
            m_display.ShowErrorIcon();
            m_display.ShowStatusText(StatusLayout::BesideIcon, Message(msg::kNoneUpdated) + "\n" +
                                                                   Message(msg::kClosingLine));
            return;
        }
        PrepareWait();
    }

    // The waiting display; the countdown itself starts at the end of the run.
    void PrepareWait() {
        // RFM_TIME is read when the wait starts, not when the run loaded the file.
        m_waitSeconds = m_config.ReadWaitSeconds();
        m_waitPrepared = true;
        m_display.ShowProgressDisplay();
        // If two of three printers were updated, the wait is shown with the warning icon; if all
        // three were, no icon is set here.
        if (m_several && m_updatedCount != m_printerCount) m_display.ShowWarningIcon();
        m_display.ShowStatusText(StatusLayout::BelowProgress,
                                 m_model + " " + m_serialText + "\n" + Message(msg::kRestarting));
    }

    void EndRun() {
        m_display.SetDetailText(m_report.Text());
        // ShowFinalButtons enables both buttons, so DisableExit has to come after it or Exit would
        // be usable during the wait.
        m_display.ShowFinalButtons();
        // Exit waits for the printer's restart.
        if (m_updatedCount > 0) m_display.DisableExit();
        // Started last because the countdown runs on its own thread and can enable Exit; started
        // earlier, a short wait could end before DisableExit and leave Exit disabled.
        if (m_waitPrepared) m_display.StartWaitCountdown(m_waitSeconds);
    }

    IRunDisplay& m_display;
    CUSBaccess& m_access;
    // Must stay declared before m_report and m_record: members are built in declaration order, and
    // both constructors receive it.
    CConfig m_config;
    RunReport m_report;
    UpdateRecord m_record;
    // Holds the latest printer's result, except that NoConditions leaves it unchanged. DataFailed
    // followed by Updated gives kSuccess; the reverse order gives kCommunicationFailed.
    std::int32_t m_result = runresult::kSuccess;
    bool m_several = false;
    std::string m_model;
    // Serial text of the printer handled last; in several-printer mode the wait display therefore
    // names that one, even if its own update failed.
    std::string m_serialText;
    std::int32_t m_printerCount = 0;
    std::int32_t m_updatedCount = 0;
    bool m_waitPrepared = false;
    std::int32_t m_waitSeconds = 0;
};

}  // namespace

void RunInteractiveUpdate(IRunDisplay& display, CUSBaccess& access,
                          platform::IUpdateJournal* journal) {
    InteractiveRun(display, access, journal).Run();
}

void RunInteractiveUpdate(IRunDisplay& display) {
    // Lives only for this call, while the countdown may still be running afterwards; the countdown
    // is handed nothing but the seconds.
    CUSBaccess access;
    RunInteractiveUpdate(display, access, &platform::SystemJournal());
}
