// SPDX-License-Identifier: MIT
// The record of every update in the Application event log, where a Windows
// administrator looks (Event Viewer, Get-WinEvent -ProviderName usbrefirm):
// one event per printer and one per run, with the entry's line and then each
// field as NAME=value on a line of its own. Nothing is installed for the
// source, so the viewer shows the text as the event's inserted string. An
// event log that cannot be reached drops the entry; the update goes on.
#include "platform/UpdateJournal.h"

#include <windows.h>

#include <string_view>

#include "platform/win32/WideText.h"

namespace platform {
namespace {

constexpr wchar_t kSource[] = L"usbrefirm";
// Event ids: a printer's entry and a run's, as the message ids tell them.
constexpr DWORD kPrinterEvent = 1;
constexpr DWORD kRunEvent = 2;

std::string_view FieldOf(const JournalEntry& entry, std::string_view name) {
    for (const auto& [field, value] : entry) {
        if (field == name) return value;
    }
    return {};
}

std::string EventText(const JournalEntry& entry) {
    std::string text(FieldOf(entry, "MESSAGE"));
    for (const auto& [name, value] : entry) {
        if (name != "MESSAGE") text += "\r\n" + name + "=" + value;
    }
    return text;
}

class EventLogJournal final : public IUpdateJournal {
public:
    void Record(const JournalEntry& entry) override {
        const HANDLE log = RegisterEventSourceW(nullptr, kSource);
        if (log == nullptr) return;
        const std::wstring text = win32::Widen(EventText(entry));
        const wchar_t* strings[] = {text.c_str()};
        const WORD type = FieldOf(entry, "USBREFIRM_RESULT") == "0" ? EVENTLOG_INFORMATION_TYPE
                                                                    : EVENTLOG_WARNING_TYPE;
        const DWORD id = FieldOf(entry, "MESSAGE_ID") == kRunMessageId ? kRunEvent : kPrinterEvent;
        ReportEventW(log, type, 0, id, nullptr, 1, 0, strings, nullptr);
        DeregisterEventSource(log);
    }
};

}  // namespace

IUpdateJournal& SystemJournal() {
    static EventLogJournal journal;
    return journal;
}

}  // namespace platform
