// SPDX-License-Identifier: MIT
#include "app/CUSBRefirmApp.h"

#include <cstdio>
#include <cstdlib>

#include "app/WindowModule.h"
#include "config/CConfig.h"
#include "config/Codes.h"
#include "platform/StandardStreams.h"
#include "platform/Wording.h"
#include "platform/process/Display.h"
#include "platform/process/SharedModule.h"

namespace {

constexpr platform::Wording kNoDisplay{
    "usbrefirm: this update package needs a window, but there is no display "
    "(DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); run it in a "
    "desktop session, or set GUILEVEL=-1 with one firmware file per condition "
    "for an unattended update.",
    "usbrefirm: この更新パッケージにはウィンドウが要りますが、ディスプレイがありません "
    "(DISPLAY、WAYLAND_DISPLAY、QT_QPA_PLATFORM のどれも設定されていません)。"
    "デスクトップのセッションで実行するか、無人で更新するには GUILEVEL=-1 とし、"
    "どの条件もファームウェア ファイルを 1 つにしてください。"};
constexpr platform::Wording kDisplayUnusable{
    "usbrefirm: this update package needs a window, but the display named by DISPLAY, "
    "WAYLAND_DISPLAY or QT_QPA_PLATFORM cannot be opened; run it in a desktop session, "
    "or set GUILEVEL=-1 with one firmware file per condition for an unattended "
    "update.",
    "usbrefirm: この更新パッケージにはウィンドウが要りますが、DISPLAY、WAYLAND_DISPLAY "
    "または QT_QPA_PLATFORM の示すディスプレイを開けません。デスクトップのセッションで"
    "実行するか、無人で更新するには GUILEVEL=-1 とし、どの条件もファームウェア ファイルを "
    "1 つにしてください。"};
// Where the display cannot be opened the toolkit cannot go on: the program
// ends here, from inside the toolkit's start, before any printer work.
[[noreturn]] void EndWithUnusableDisplay() {
    platform::PrintErrorLine(platform::InUserLanguage(kDisplayUnusable));
    std::fflush(stderr);
    std::_Exit(exitstatus::kNoDisplay);
}

constexpr platform::Wording kNoWindowModule{"usbrefirm: cannot load the window part: %1",
                                            "usbrefirm: ウィンドウの部分を読み込めません: %1"};

}  // namespace

bool CUSBRefirmApp::InitInstance(int* argc, char** argv) {
    m_silentResult = 0;
    m_silentRun = false;
    if (ChooseMode() == Mode::Silent) {
        m_silentRun = true;
        m_silentResult = SilentRun();
        return true;
    }
    CreateMainWindow(argc, argv);
    return true;
}

// GUILEVEL -1 asks for a run without a visible window; it is silent when no
// condition can need a file choice. The first FILE_NUM other than 1 decides:
// reading has no side effects, and CONDITION_NUM may be as large as 2^31 - 1.
CUSBRefirmApp::Mode CUSBRefirmApp::ChooseMode() {
    CConfig config;
    config.Load();
    if (config.m_guiLevel != CConfig::kGuiLevelNoWindow) return Mode::Window;
    const std::int32_t count = config.GetConditionCount();
    for (std::int32_t i = 0; i < count; ++i) {
        if (config.GetFileCount(i) != 1) return Mode::Window;
    }
    return Mode::Silent;
}

void CUSBRefirmApp::CreateMainWindow(int* argc, char** argv) {
    // Checked before any GUI code is loaded: without a display the toolkit
    // would abort the process.
    if (!platform::HasDisplay()) {
        platform::PrintErrorLine(platform::InUserLanguage(kNoDisplay));
        m_startFailure = exitstatus::kNoDisplay;
        return;
    }
    std::string error;
    m_windows = static_cast<const WindowModuleApi*>(
        platform::LoadWindowModuleEntry(USBREFIRM_WINDOW_MODULE_ENTRY, error));
    if (m_windows == nullptr) {
        platform::PrintErrorLine(
            platform::FillIn(platform::InUserLanguage(kNoWindowModule), {error}));
        m_startFailure = exitstatus::kNoDisplay;
        return;
    }
    m_mainDialog = m_windows->createMainWindow(argc, argv, EndWithUnusableDisplay);
    if (m_mainDialog == nullptr) {
        platform::PrintErrorLine(platform::InUserLanguage(kDisplayUnusable));
        m_startFailure = exitstatus::kNoDisplay;
    }
}

void CUSBRefirmApp::Run() {
    if (m_mainDialog != nullptr) m_windows->runEventLoop();
}

std::int32_t CUSBRefirmApp::ExitInstance() {
    if (m_silentRun) return m_silentResult;
    if (m_mainDialog == nullptr) return m_startFailure;
    // Read before the window goes.
    const std::int32_t result = m_windows->mainWindowResult(m_mainDialog);
    m_windows->destroyMainWindow(m_mainDialog);
    m_mainDialog = nullptr;
    return result;
}
