// SPDX-License-Identifier: MIT
// [ERRSCRIPT]: every message number the runs use, in both languages, read with
// the updater's own lookup as each language's systems read it.

#include "config/Codes.h"
#include "platform/Text.h"
#include "platform/TextDecoding.h"
#include "tools/packagetool/PackageChecks.h"
#include "tools/packagetool/PackageText.h"

namespace packagetool {
namespace {

// Checks that [ERRSCRIPT] holds a usable text for each entry of kUsedMessages, once for Japanese
// systems and once for the others. CheckMessages first settles the cases that one finding covers,
// a missing section or a language without any of the keys, and then passes the messages one by one
// to CheckMessage. Whether a key exists is asked of the PackageContext, but the text comes from
// CConfig's own lookup, which follows the locale. A LanguageScope therefore has to be alive while
// a language's texts are read.
constexpr const char* kMessages = "ERRSCRIPT";

struct UsedMessage {
    std::int32_t number;
    const char* situation;  // when the runs show it
    const char* argument;   // what its %s receives; nullptr when it is no format
};
constexpr UsedMessage kUsedMessages[] = {
    {msg::kSearchOrLoadFailed, "when the printer search or the firmware load failed", nullptr},
    {msg::kNoPrinter, "when no printer is found", nullptr},
    {msg::kSeveralPrinters, "when several printers are connected in single-printer mode", nullptr},
    {msg::kStatusFailed, "when the status command failed", nullptr},
    {msg::kNotReady, "when the printer is not ready", nullptr},
    {msg::kIdentityFailed, "when the identity command failed", nullptr},
    {msg::kNoConditionOrHeaderFailed, "when no condition holds the version or the header failed",
     nullptr},
    {msg::kTransferring, "during the transfer", "the firmware version"},
    {msg::kDataFailed, "when sending the data failed", nullptr},
    {msg::kUpdated, "in the report of an update", "the firmware version"},
    {msg::kCompleted, "when the update is complete", nullptr},
    {msg::kCancelled, "when the user cancelled", nullptr},
    {msg::kPrinterCount, "in the report after the search", "the number of printers"},
    {msg::kNoneUpdated, "when no printer was updated", nullptr},
    {msg::kClosingLine, "as the closing line", nullptr},
    {msg::kFileChoiceCaption, "as the file choice caption", nullptr},
    {msg::kConfirmFile, "to confirm the chosen file", "the file name"},
    {msg::kRestarting, "while the printer restarts", nullptr},
    {msg::kFileChosenDone, "at the end of a hidden-window run with a file choice", nullptr},
};

// "%s" conversions, with "%%" read as a literal percent sign.
int CountArgumentSlots(const std::string& text) {
    // "100%% of %s" gives 1. "%%s" gives 0, because the two percent signs are taken as a pair and
    // the s stands alone. The loop stops one short of the end, so a final lone % is ignored and an
    // empty text is never indexed. Forms such as "%d" or "%5s" do not count.
    int count = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (text[i + 1] == 's') ++count;
        ++i;  // "%%" and "%s" are both two characters
    }
    return count;
}

// encoding: what the language reads Refirm.ini in; empty when it is UTF-8,
// which loses no bytes.
std::string KeyOf(const UsedMessage& used, Language language) {
    // Number 7 gives ERR7_JP for Japanese and ERR7_EN for the other systems.
    return "ERR" + std::to_string(used.number) + (language == Language::Japanese ? "_JP" : "_EN");
}

// Whether no message of the language is there at all: one finding then says so.
bool AllMissing(const PackageContext& context, Language language) {
    for (const UsedMessage& used : kUsedMessages) {
        // A key that is present but empty counts as there, and CheckMessage then reports it on its
        // own. Keys with numbers outside kUsedMessages do not count.
        if (context.HasKey(kMessages, KeyOf(used, language))) return false;
    }
    return true;
}

void CheckMessage(PackageContext& context, const CConfig& config, const UsedMessage& used,
                  Language language, const std::string& encoding) {
    const std::string key = KeyOf(used, language);
    const std::string systems = SystemsOf(language);
    const std::size_t line = context.LineOf(kMessages, key);
    // Asked before the lookup, so that a missing key and an empty value get findings of their own.
    if (!context.HasKey(kMessages, key)) {
        context.Report(Severity::Warning, Code::MissingMessage, line,
                       key + " is missing: " + systems + " show an empty text " + used.situation);
        return;
    }
    const std::string text = config.GetMessageText(used.number);
    if (platform::Trim(text).empty()) {
        context.Report(Severity::Warning, Code::EmptyMessage, line,
                       key + " is empty: " + systems + " show an empty text " + used.situation);
        return;
    }
    // An empty encoding stands for UTF-8, where U+FFFD may be a character the author of the text
    // typed and not a sign of lost bytes.
    if (!encoding.empty() && HasReplacement(text)) {
        context.Report(Severity::Warning, Code::UndecodableText, line,
                       key + " has bytes that are not valid " + encoding + ": " + systems +
                           " show \xEF\xBF\xBD in their place");
    }
    if (used.argument != nullptr) {
        const int slots = CountArgumentSlots(text);
        // The message has one value to show: with no %s it would not appear, and a second %s would
        // have nothing to receive.
        if (slots != 1) {
            context.Report(Severity::Warning, Code::MessageArgument, line,
                           key + " must carry exactly one %s, where " + used.argument +
                               " goes; it carries " + std::to_string(slots));
        }
    }
}

}  // namespace

void CheckMessages(PackageContext& context) {
    if (!context.HasSection(kMessages)) {
        context.Report(Severity::Warning, Code::MissingSection, 0,
                       "[ERRSCRIPT] is missing: every message the updater shows is empty");
        return;
    }
    // A file that cannot be read is treated as one without bytes, and the check goes on.
    const std::string bytes = ReadFileBytes(context.IniPath()).value_or(std::string());
    const bool utf8 =
        platform::DetectPackageEncoding(bytes, false) == platform::PackageEncoding::Utf8;
    for (const Language language : {Language::Japanese, Language::Other}) {
        if (AllMissing(context, language)) {
            const std::string suffix = language == Language::Japanese ? "_JP" : "_EN";
            context.Report(Severity::Warning, Code::MissingLanguage, context.SectionLine(kMessages),
                           "[ERRSCRIPT] has no ERR<n>" + suffix +
                               " message: " + SystemsOf(language) + " show empty texts throughout");
            // Skips the single messages, which would otherwise repeat this finding once for each
            // entry of the table.
            continue;
        }
        const std::string encoding = utf8 ? std::string() : EncodingFor(bytes, language);
        // Declared before config, so that config is created, used and destroyed under this
        // language's locale. The scope ends with each pass of the loop, which puts LC_ALL back
        // before the next language sets it.
        const LanguageScope scope(language);
        const CConfig config;  // the lookup needs no Load
        for (const UsedMessage& used : kUsedMessages) {
            CheckMessage(context, config, used, language, encoding);
        }
    }
}

}  // namespace packagetool
