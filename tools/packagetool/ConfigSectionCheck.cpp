// SPDX-License-Identifier: MIT
// Refirm.ini itself and its [CONFIG] section.

#include "platform/FilePaths.h"
#include "tools/packagetool/PackageChecks.h"
#include "tools/packagetool/PackageText.h"

namespace packagetool {
namespace {

// Checks the package's ini file and its [CONFIG] section and reports what the updater would make
// of them. CheckConfigSection drives the passes in order: the ini file itself, the texts needed
// for loading, the integers, and last a note on the run mode. The passes share only the
// PackageContext, which answers lookups and collects the findings. A missing section ends the work
// early, and the run mode is described only when the configuration loaded.
constexpr const char* kConfig = "CONFIG";
constexpr const char* kIniFileName = "Refirm.ini";
constexpr std::int32_t kNoWindow = -1;

// The texts Load needs, in the order it reads them, and what each names.
struct RequiredText {
    const char* key;
    const char* names;
};
constexpr RequiredText kRequiredTexts[] = {
    {"TITLE", "the caption of the window and of the licence dialog"},
    {"JAPANESE_EULA", "the licence file shown on Japanese systems"},
    {"ENGLISH_EULA", "the licence file shown on other systems"},
    {"MODEL", "the section with the printer model's USB ids"},
};

// Used for a missing section and for the first required text that fails, since both end loading at
// the same stage.
constexpr const char* kStopsLoading =
    "the updater stops reading [CONFIG] here, so GUILEVEL, EULA, MULTIPLE, RFM_TIME and "
    "CONDITION_NUM stay 0: it runs interactively without conditions and reports that the "
    "printer search failed (message 1). The conditions are checked once this is fixed";

void CheckIniFile(PackageContext& context) {
    // Both relative to the package folder: the lookup may return either form.
    const std::string written = context.Relative(context.Config().GetIniPath());
    if (context.IniName() != written) {
        context.Report(Severity::Note, Code::NameFixed, 0,
                       "found as " + context.IniName() + " for " + kIniFileName +
                           ": the updater looks the name up without regard to letter case too");
    }
    // A file that yields no bytes gets no encoding note, and nothing is reported about it here.
    if (const auto bytes = ReadFileBytes(context.IniPath())) {
        context.Report(Severity::Note, Code::Encoding, 0, EncodingNote(*bytes));
    }
}

void CheckRequiredTexts(PackageContext& context) {
    // Loading ends at the first text that fails, so only that finding carries the consequence.
    // With TITLE empty and MODEL missing, the TITLE message ends with kStopsLoading, while the
    // MODEL message only says that it is missing and what it names.
    bool stopped = false;
    for (const RequiredText& required : kRequiredTexts) {
        if (!context.Trimmed(kConfig, required.key).empty()) continue;
        // The value is blank either way; this tells a key written without a value from one that is
        // absent, and picks both the wording and the code.
        const bool present = context.HasKey(kConfig, required.key);
        std::string message = KeyName(kConfig, required.key) +
                              (present ? " is empty" : " is missing") + " (" + required.names + ")";
        if (!stopped) message += std::string(": ") + kStopsLoading;
        stopped = true;
        context.Report(Severity::Error, present ? Code::EmptyValue : Code::MissingKey,
                       context.LineOf(kConfig, required.key), message);
    }
}

void CheckConditionCount(PackageContext& context) {
    const std::int32_t count = context.CheckInteger(kConfig, "CONDITION_NUM", "");
    const std::size_t line = context.LineOf(kConfig, "CONDITION_NUM");
    // A count of 0 can come from a written 0 or from an absent key, so HasKey chooses the wording.
    // Zero is an error and a negative count only a warning, because the run then still ends with
    // status 0.
    if (count == 0) {
        context.Report(Severity::Error, Code::NoConditions, line,
                       KeyName(kConfig, "CONDITION_NUM") +
                           (context.HasKey(kConfig, "CONDITION_NUM") ? " is 0" : " is missing") +
                           ": without conditions the device match text is empty, so the printer "
                           "search fails at once (message 1, run result 3)");
    } else if (count < 0) {
        context.Report(Severity::Warning, Code::NegativeConditionCount, line,
                       KeyName(kConfig, "CONDITION_NUM") +
                           " is negative: no condition is ever "
                           "tried, so no printer is updated (the silent run still ends with 0)");
    }
}

void CheckIntegers(PackageContext& context) {
    context.CheckInteger(kConfig, "GUILEVEL", "");
    context.CheckInteger(kConfig, "EULA", "");
    context.CheckInteger(kConfig, "MULTIPLE", "");
    // The first three results are not used here; of these four values only RFM_TIME has a range
    // rule of its own. A value of 0 passes, -1 gets the warning.
    if (context.CheckInteger(kConfig, "RFM_TIME", "") < 0) {
        context.Report(Severity::Warning, Code::NegativeWait, context.LineOf(kConfig, "RFM_TIME"),
                       KeyName(kConfig, "RFM_TIME") +
                           " is negative: the updater waits 0 seconds for the printer's restart");
    }
    CheckConditionCount(context);
}

// Which of the three runs the package starts, as the updater's start-up decides.
void NoteRunMode(PackageContext& context) {
    const CConfig& config = context.Config();
    std::string mode;
    // Only -1 leads away from the interactive run: a GUILEVEL of 0, 1 or -2 stays interactive.
    if (config.m_guiLevel != kNoWindow) {
        mode = "the interactive run: a progress window, exit status always 0";
    } else {
        bool choice = false;
        // One condition whose file count differs from 1 is enough, and a count of 0 differs too.
        // Counts 1, 1, 2 give the hidden-window run; 1, 1 give the silent run. With a zero or
        // negative condition count the loop does not run, which also means the silent run.
        for (std::int32_t i = 0; i < config.GetConditionCount(); ++i) {
            choice = choice || config.GetFileCount(i) != 1;
        }
        mode = choice ? "the hidden-window run: only the file choice and a closing message "
                        "show; the exit status is the run result"
                      : "the silent run: no window at all; the exit status is the run result";
    }
    context.Report(Severity::Note, Code::RunMode, context.LineOf(kConfig, "GUILEVEL"),
                   "the package starts " + mode);
}

}  // namespace

void CheckConfigSection(PackageContext& context) {
    CheckIniFile(context);
    // Returning here reports the one cause once, instead of following it with a finding for each
    // key the section would hold.
    if (!context.HasSection(kConfig)) {
        context.Report(Severity::Error, Code::MissingSection, 0,
                       std::string("[CONFIG] is missing: ") + kStopsLoading);
        return;
    }
    CheckRequiredTexts(context);
    CheckIntegers(context);
    // The mode is derived from the values in the updater's own CConfig, so it is described only
    // when loading succeeded.
    if (context.Loaded()) NoteRunMode(context);
}

}  // namespace packagetool
