// SPDX-License-Identifier: MIT
#pragma once
// What the runs without a progress window say on standard error. Scripts get
// silence from a run that succeeded and one line naming the failure from one
// that failed. A person at a terminal also gets one line per printer as it
// ends (node, serial number, outcome in words) and a closing line with the
// run result. A launcher that passes the result on (usbrefirm-open, as a
// desktop notification) asks for the closing line with USBREFIRM_SUMMARY=1.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "run/PrinterUpdate.h"

// The printer a line is about, and the versions the run learnt of it.
struct VoicedPrinter {
    std::string node;
    std::string serial;
    std::optional<std::uint16_t> printerVersion;   // once its identity was read
    std::optional<std::uint16_t> firmwareVersion;  // once its header went out
    // The run already said why the printer was refused and what to do (no
    // permission, its lock, a program holding it): for a script, that line
    // names the failure.
    bool refusalSaid = false;
};

class RunVoice {
public:
    using LineSink = std::function<void(const std::string& line)>;

    enum class Audience {
        Script,    // the line of a failure only
        Person,    // a line per printer and the closing line
        Launcher,  // the closing line only, whatever the result
    };

    // Lines (without their line end) go to sink.
    RunVoice(LineSink sink, Audience audience);
    // On standard error: for a person when it is a terminal, else for the
    // launcher that asked for the summary, else for a script.
    static RunVoice OnStandardError();

    void SearchFailed();
    // The printers found where the package updates exactly one.
    void WrongPrinterCount(std::int32_t count);
    void PrinterEnded(const VoicedPrinter& printer, PrinterOutcome outcome);
    // The closing line: said unless a script's run succeeded.
    void RunEnded(std::int32_t result);

    // The closing line for a run result, with what caused it.
    static std::string ClosingLine(std::int32_t result, std::int32_t updatedCount,
                                   const std::string& cause);
    // A printer as the lines name it: its node and serial number.
    static std::string PrinterName(const VoicedPrinter& printer);
    // What became of a printer, in words.
    static std::string OutcomeWords(const VoicedPrinter& printer, PrinterOutcome outcome);

private:
    void Say(const std::string& text) const;

    LineSink m_sink;
    Audience m_audience;
    std::int32_t m_updatedCount = 0;
    // What decided the run result last, for the line of a failed run, and
    // whether the run said it already.
    std::string m_cause;
    bool m_causeSaid = false;
};
