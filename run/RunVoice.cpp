// SPDX-License-Identifier: MIT
#include "run/RunVoice.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "config/Codes.h"
#include "config/MessageFormat.h"
#include "platform/StandardStreams.h"
#include "platform/Wording.h"

namespace {

using platform::FillIn;
using platform::InUserLanguage;
using platform::Wording;

// Turns what happens to each printer into English or Japanese lines and hands them to a sink. The
// event methods store the latest cause and whether the user was already told it; RunEnded reads
// both along with the count of updated printers, so it must be called after them. Wordings are
// looked up by outcome or result, put into the user's language and only then filled with values.
// Say adds the program prefix to each finished line.
constexpr std::string_view kProgram = "usbrefirm: ";

struct OutcomeWording {
    PrinterOutcome outcome;
    Wording words;  // %1 the printer's version, %2 the firmware's
};

// OutcomeWords searches these rows by outcome, so their order is free, but an outcome without a
// row would leave nothing after the printer's name. Placeholders are numbered, so each language
// can put the versions where its grammar needs them.
constexpr OutcomeWording kOutcomeWords[] = {
    {PrinterOutcome::StatusFailed,
     {"its status could not be read; nothing sent",
      "状態を読み取れませんでした。何も送っていません"}},
    {PrinterOutcome::NotReady,
     {"it is not ready (check that it is on, idle and shows no error); nothing sent",
      "準備ができていません (電源が入り、待機中で、エラーがないか確かめてください)。"
      "何も送っていません"}},
    {PrinterOutcome::IdentityFailed,
     {"its firmware version could not be read; nothing sent",
      "ファームウェアのバージョンを読み取れませんでした。何も送っていません"}},
    {PrinterOutcome::NoConditions,
     {"its version is %1 and the package has no version conditions: nothing to do",
      "バージョンは %1 ですが、パッケージにバージョン条件がないため、何もしません"}},
    {PrinterOutcome::VersionOutside,
     {"its version %1 is outside every version condition of the package; nothing sent",
      "バージョン %1 はパッケージのどのバージョン条件にも当てはまりません。何も送っていません"}},
    {PrinterOutcome::ChoiceCancelled,
     {"the firmware file choice was cancelled; nothing sent",
      "ファームウェア ファイルの選択が取り消されました。何も送っていません"}},
    {PrinterOutcome::LoadFailed,
     {"the firmware file is missing or not a firmware file; nothing sent",
      "ファームウェア ファイルが見つからないか、ファームウェア ファイルではありません。"
      "何も送っていません"}},
    {PrinterOutcome::HeaderFailed,
     {"sending the firmware header failed; no firmware data was sent",
      "ファームウェアのヘッダーを送れませんでした。データは送っていません"}},
    {PrinterOutcome::DataFailed,
     {"sending the firmware data failed; the printer may need the update again",
      "ファームウェアのデータを送れませんでした。もう一度更新が必要な場合があります"}},
    {PrinterOutcome::Updated, {"updated from %1 to %2", "%1 から %2 に更新しました"}},
};

struct ResultWording {
    std::int32_t result;
    Wording words;
};

// These phrases explain the exit status in the closing line, and also serve as the cause when none
// was recorded.
constexpr ResultWording kResultWords[] = {
    {runresult::kSuccess, {"updated, or nothing to do", "更新済み、または何もすることなし"}},
    {runresult::kNoPrinter, {"no suitable printer", "使えるプリンタがありません"}},
    {runresult::kVersionOutside,
     {"printer version outside every condition", "プリンタのバージョンが条件外です"}},
    {runresult::kSearchOrFirmwareFailed,
     {"the printer search or the firmware file failed",
      "プリンタの検索かファームウェア ファイルで失敗しました"}},
    {runresult::kCommunicationFailed,
     {"printer communication failed", "プリンタとの通信に失敗しました"}},
    {runresult::kCancelled,
     {"the firmware file choice was cancelled", "ファームウェア ファイルの選択が取り消されました"}},
};

constexpr Wording kPrinterWithSerial{"printer %1 (serial number %2)",
                                     "プリンタ %1 (シリアル番号 %2)"};
constexpr Wording kPrinterWithoutSerial{"printer %1", "プリンタ %1"};
constexpr Wording kUnknownVersion{"an unknown version", "不明なバージョン"};
constexpr Wording kSearchFailed{"the printers could not be searched for",
                                "プリンタを検索できませんでした"};
constexpr Wording kNoPrinterFound{"no printer of the package's model is connected",
                                  "パッケージの機種のプリンタが接続されていません"};
constexpr Wording kSeveralPrinters{
    "%1 printers of the package's model are connected, but this package updates exactly one: "
    "connect only the printer to update",
    "パッケージの機種のプリンタが %1 台接続されていますが、このパッケージは 1 台だけを更新します。"
    "更新するプリンタだけを接続してください"};
// Has no %3 because the count of 1 is part of the text. ClosingLine uses it for exactly one
// update; zero updates, as when there was nothing to do, take kDone.
constexpr Wording kDoneOne{"done, exit status %1 (%2): 1 printer updated",
                           "終了、終了ステータス %1 (%2): 1 台を更新しました"};
constexpr Wording kDone{"done, exit status %1 (%2): %3 printers updated",
                        "終了、終了ステータス %1 (%2): %3 台を更新しました"};
constexpr Wording kFailed{"failed, exit status %1 (%2): %3", "失敗、終了ステータス %1 (%2): %3"};

// A version the run never learnt still fills its placeholder, so an Updated line without the old
// version reads "updated from an unknown version to" the new one.
std::string VersionText(const std::optional<std::uint16_t>& version) {
    return version ? FormatVersionText(*version) : InUserLanguage(kUnknownVersion);
}

std::string ResultWords(std::int32_t result) {
    for (const auto& entry : kResultWords) {
        if (entry.result == result) return InUserLanguage(entry.words);
    }
    // A result without a row gives an empty string, so a new run result needs a row in
    // kResultWords too.
    return {};
}

}  // namespace

RunVoice::RunVoice(LineSink sink, Audience audience)
    : m_sink(std::move(sink)), m_audience(audience) {}

RunVoice RunVoice::OnStandardError() {
    Audience audience = Audience::Script;
    // The terminal test comes first, so USBREFIRM_SUMMARY has no effect there. Elsewhere only the
    // exact value 1 selects the launcher; unset, empty or "yes" leaves the script audience.
    if (platform::StandardErrorIsTerminal()) {
        audience = Audience::Person;
    } else if (const char* summary = std::getenv("USBREFIRM_SUMMARY");
               summary != nullptr && std::string_view(summary) == "1") {
        audience = Audience::Launcher;
    }
    return RunVoice(platform::PrintErrorLine, audience);
}

void RunVoice::SearchFailed() {
    m_cause = InUserLanguage(kSearchFailed);
    // Clearing the flag makes RunEnded name this cause even to a script.
    m_causeSaid = false;
}

void RunVoice::WrongPrinterCount(std::int32_t count) {
    m_causeSaid = false;
    // Only 0 gets the wording for no printer; any other count is put into the text, so 3 gives "3
    // printers of the package's model are connected".
    m_cause = count == 0 ? InUserLanguage(kNoPrinterFound)
                         : FillIn(InUserLanguage(kSeveralPrinters), {std::to_string(count)});
}

// The last deciding printer wins: if A fails and B then ends with NoConditions, A's line stays the
// cause, but if B fails as well, B's line replaces it. The refusal flag is replaced together with
// the line, so the two always describe the same printer.
void RunVoice::PrinterEnded(const VoicedPrinter& printer, PrinterOutcome outcome) {
    const std::string line = PrinterName(printer) + ": " + OutcomeWords(printer, outcome);
    if (outcome == PrinterOutcome::Updated) ++m_updatedCount;
    // Without conditions the run result stays what it was, and so does its cause.
    if (outcome != PrinterOutcome::NoConditions) {
        m_cause = line;
        m_causeSaid = printer.refusalSaid;
    }
    if (m_audience == Audience::Person) Say(line);
}

void RunVoice::RunEnded(std::int32_t result) {
    // A script hears nothing after success, or after a failure whose refusal was already
    // explained; otherwise it gets the one closing line. The other audiences get that line in
    // every case.
    const bool failureNamed = result != runresult::kSuccess && !m_causeSaid;
    if (m_audience != Audience::Script || failureNamed) {
        Say(ClosingLine(result, m_updatedCount, m_cause));
    }
}

std::string RunVoice::ClosingLine(std::int32_t result, std::int32_t updatedCount,
                                  const std::string& cause) {
    const std::string status = std::to_string(result);
    if (result == runresult::kSuccess) {
        return FillIn(InUserLanguage(updatedCount == 1 ? kDoneOne : kDone),
                      {status, ResultWords(result), std::to_string(updatedCount)});
    }
    // With an empty cause the result's own phrase is used twice, so kNoPrinter ends in "(no
    // suitable printer): no suitable printer" instead of stopping after the colon.
    return FillIn(InUserLanguage(kFailed),
                  {status, ResultWords(result), cause.empty() ? ResultWords(result) : cause});
}

std::string RunVoice::PrinterName(const VoicedPrinter& printer) {
    // An empty serial number selects the shorter wording, which avoids empty brackets after the
    // node.
    if (printer.serial.empty())
        return FillIn(InUserLanguage(kPrinterWithoutSerial), {printer.node});
    return FillIn(InUserLanguage(kPrinterWithSerial), {printer.node, printer.serial});
}

std::string RunVoice::OutcomeWords(const VoicedPrinter& printer, PrinterOutcome outcome) {
    for (const auto& entry : kOutcomeWords) {
        if (entry.outcome == outcome) {
            return FillIn(InUserLanguage(entry.words), {VersionText(printer.printerVersion),
                                                        VersionText(printer.firmwareVersion)});
        }
    }
    return {};
}

// The sink must hold a callable, since calling an empty std::function throws. It receives the text
// without a line end.
void RunVoice::Say(const std::string& text) const { m_sink(std::string(kProgram) + text); }
