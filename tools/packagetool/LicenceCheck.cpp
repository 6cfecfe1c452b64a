// SPDX-License-Identifier: MIT
// The licence files: present, and readable in the language each one serves.

#include "platform/FilePaths.h"
#include "platform/Text.h"
#include "platform/TextDecoding.h"
#include "tools/packagetool/PackageChecks.h"
#include "tools/packagetool/PackageText.h"

namespace packagetool {
namespace {

// Checks, for each language in kLicences, that the file its [CONFIG] key names can be found and
// read, and reports how that language's systems read it. CheckLicence resolves the name to a path,
// then looks at the name, the encoding, undecodable bytes and emptiness in turn. A file that
// cannot be read ends its check with ReportMissing, and the next licence is still checked.
// Findings go to the PackageContext, the one object the steps share.
constexpr const char* kConfig = "CONFIG";
constexpr std::int32_t kNoWindow = -1;

struct Licence {
    const char* key;
    Language language;
};
constexpr Licence kLicences[] = {
    {"JAPANESE_EULA", Language::Japanese},
    {"ENGLISH_EULA", Language::Other},
};

// Whether the interactive run shows the licence, so a missing one stops it.
bool LicenceShown(const CConfig& config) {
    return config.m_eula != 0 && config.m_guiLevel != kNoWindow;
}

void ReportMissing(PackageContext& context, const Licence& licence, const std::string& name) {
    const std::string start =
        KeyName(kConfig, licence.key) + ": licence file \"" + name + "\" is not in the package";
    const std::size_t line = context.LineOf(kConfig, licence.key);
    // Loaded() is asked first, so EULA and GUILEVEL decide the severity only once a configuration
    // has been loaded.
    if (context.Loaded() && LicenceShown(context.Config())) {
        context.Report(Severity::Error, Code::MissingLicence, line,
                       start + ": with EULA set, the interactive run on " +
                           SystemsOf(licence.language) +
                           " stops at the licence as if it were declined (message 13)");
    } else {
        context.Report(Severity::Warning, Code::MissingLicence, line,
                       start + " (not shown as the package stands: EULA is 0 or GUILEVEL -1)");
    }
}

void CheckLicence(PackageContext& context, const Licence& licence) {
    const std::string name = context.Trimmed(kConfig, licence.key);
    if (name.empty()) return;  // reported with [CONFIG]
    // The updater joins the name to the package folder as it does firmware names.
    const std::string path = context.Config().MakeFirmwarePath(name);
    const std::string found = platform::FindPackageFile(path);
    std::string text;
    const auto bytes = ReadFileBytes(found);
    // Both reads have to succeed. The text from the first is not used further down: the checks
    // below decode the raw bytes for the licence's own language, whatever locale the tool runs in.
    if (!platform::ReadPackageTextFile(found, text) || !bytes) {
        ReportMissing(context, licence, name);
        return;
    }
    const std::string file = context.Relative(found);
    const std::string fixes = context.NameFixes(name, found);
    if (!fixes.empty()) {
        context.Report(Severity::Note, Code::NameFixed, context.LineOf(kConfig, licence.key),
                       "licence file \"" + name + "\" is found as " + file + " (" + fixes +
                           "), as the updater finds it");
    }
    const bool japanese = licence.language == Language::Japanese;
    const std::string encoding = EncodingFor(*bytes, licence.language);
    context.ReportIn(
        Severity::Note, Code::Encoding, file, 0,
        "read as " + encoding + " (it is shown on " + SystemsOf(licence.language) + ")");
    const std::string decoded = platform::DecodePackageText(*bytes, japanese);
    // UTF-8 is left out because the replacement character U+FFFD can be a real character of a
    // UTF-8 file, so finding it there does not prove that bytes were lost.
    if (platform::DetectPackageEncoding(*bytes, japanese) != platform::PackageEncoding::Utf8 &&
        HasReplacement(decoded)) {
        context.ReportIn(Severity::Warning, Code::UndecodableText, file, ReplacementLine(decoded),
                         "bytes that are not valid " + encoding + ": " +
                             SystemsOf(licence.language) + " show \xEF\xBF\xBD in their place");
    }
    // Tested after decoding and trimming, so a file of blanks alone is reported like one of zero
    // bytes.
    if (platform::Trim(decoded).empty()) {
        context.ReportIn(Severity::Warning, Code::EmptyLicence, file, 0,
                         "the licence text is empty");
    }
}

}  // namespace

void CheckLicences(PackageContext& context) {
    for (const Licence& licence : kLicences) CheckLicence(context, licence);
}

}  // namespace packagetool
