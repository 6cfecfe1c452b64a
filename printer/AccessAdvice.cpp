// SPDX-License-Identifier: MIT
#include "printer/AccessAdvice.h"

#include <cerrno>

#include "platform/Wording.h"

namespace access_advice {

namespace {

// Goes in as %2 of kDenied, so it continues a sentence and has no line end. Fix() returns the
// English text alone, so that must also read well by itself.
constexpr platform::Wording kFix{
    "install the udev rule 70-usbrefirm.rules (the usbrefirm package or cmake --install "
    "installs it), then unplug the printer and plug it in again, which gives access to "
    "the user at the local seat; or add the user to group lp (sudo usermod -aG lp USER, "
    "then log in again)",
    "udev ルール 70-usbrefirm.rules をインストールして (usbrefirm パッケージか cmake --install "
    "がインストールします) プリンタを抜き差しすると、ローカルの席のユーザーが使えるようになります。"
    "または、ユーザーを lp グループに加えてください (sudo usermod -aG lp USER のあと、"
    "ログインし直します)"};

// %1 is the node and %2 the fix, in both languages.
constexpr platform::Wording kDenied{"usbrefirm: no permission to open the printer %1: %2",
                                    "usbrefirm: プリンタ %1 を開く権限がありません: %2"};

}  // namespace

// OpenPrinter uses this to choose DeniedNotice over the device file's own problem text.
bool IsPermissionDenied(std::int32_t code) { return code == EACCES || code == EPERM; }

// The tool's tables and JSON speak English alone.
std::string Fix() { return std::string(kFix.english); }

// Sentence and fix are each picked in the user's language before they are joined, so the line
// doesn't mix two.
std::string DeniedNotice(const std::string& node) {
    return platform::FillIn(platform::InUserLanguage(kDenied),
                            {node, platform::InUserLanguage(kFix)});
}

// The problem goes in unchanged; callers check first that it isn't empty.
std::string PrinterNotice(const std::string& node, const std::string& problem) {
    return "usbrefirm: printer " + node + ": " + problem;
}

}  // namespace access_advice
