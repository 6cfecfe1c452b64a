// SPDX-License-Identifier: MIT
#pragma once
// The main window on Windows: a modeless dialog built from template 102 that
// shows the progress and outcome of an update with a status icon, a status
// text, a progress bar and the Exit and Detail buttons. It keeps the
// interface of the Qt main window (app/window/CUSBRefirmDlg.h), so the runs'
// display, progress sink, hidden run and run starters of app/window/ drive
// it unchanged: every display and control operation runs on the GUI thread
// and returns when it has taken effect.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/Win32Dialog.h"
#include "app/window/MainWindowDisplay.h"
#include "app/window/WindowThreads.h"
#include "platform/GuiWorkQueue.h"

class CUSBRefirmDlg : public Win32Dialog, public MainWindowDisplay<CUSBRefirmDlg> {
public:
    // Starts the run that belongs to the window (the hidden-window run when
    // guiLevel is -1, else the interactive run). Called once, on the GUI
    // thread, at the end of the window's initialisation.
    using RunStarter = std::function<void(CUSBRefirmDlg& dialog, std::int32_t guiLevel)>;
    // GUILEVEL as the window's initialisation reads it from the package.
    using GuiLevelSource = std::function<std::int32_t()>;

    explicit CUSBRefirmDlg(HWND parent = nullptr);
    ~CUSBRefirmDlg() override;

    // Creates the window, hidden, and initialises it: icon, m_result,
    // centring, shown unless GUILEVEL is -1, run started. False when the
    // window could not be made.
    bool Create();

    // Set before Create(); without a starter no run is started, without a
    // source GUILEVEL counts as 0.
    void SetRunStarter(RunStarter starter);
    void SetGuiLevelSource(GuiLevelSource source);
    // What the window answers when Windows ends the session: whether it may
    // end now, and what ends the program when it does (SessionEnd.h). Without
    // them the session ends the program as it would any window's.
    using MaySessionEndCheck = std::function<bool(CUSBRefirmDlg& dialog)>;
    using SessionEndAction = std::function<void(CUSBRefirmDlg& dialog)>;
    void SetSessionEndHandlers(MaySessionEndCheck mayEnd, SessionEndAction ending);

    // Starts `work` on a thread that the window owns. The window joins its
    // threads when it is destroyed, serving their calls to the GUI thread
    // until they have ended. Callable from any thread.
    void StartThread(std::function<void()> work);
    // Whether a thread of the window may still be working.
    bool HasWorkingThreads();

    // Ends the application's message loop; callable from any thread.
    static void RequestQuit();
    // The message loop of the program's GUI thread, with the main window's
    // keyboard handling (Tab, Enter, Esc); returns the quit code.
    static int RunMessageLoop();

    // Runs `work` on the GUI thread and returns when it has run.
    void RunOnGuiThread(const std::function<void()>& work);
    // Hands `work` to the GUI thread and returns at once; it runs in order
    // with the display operations.
    void PostToGuiThread(std::function<void()> work);
    // On the GUI thread: runs `work` there once `delay` has passed, unless the
    // window is gone by then.
    void RunOnGuiThreadAfter(std::chrono::milliseconds delay, std::function<void()> work);

    // Control operations of the runs; callable from any thread. Controls are
    // known by their template ids; sizes and positions are in pixels.
    void ShowControl(int id, bool show) override;
    void EnableControl(int id, bool enable) override;
    void SetControlText(int id, const std::string& text) override;
    void MoveControl(int id, int x, int y, int width, int height);
    // Gives the control the keyboard focus.
    void FocusControl(int id);
    void SetCaption(const std::string& caption);
    void SetProgressRange(std::int32_t lower, std::int32_t upper);
    void SetProgressPosition(std::int32_t position);
    void ShowMainWindow(bool show);
    // Outer size of the window, frame included, and its top-left corner.
    void SetWindowRect(int x, int y, int width, int height);
    void CentreOnDesktop();
    // The Exit command: hides the window and asks the application to quit.
    void PerformExit();

    // "Ver. " and the version word as text: 0x0123 gives "Ver. 1.23".
    static std::string FormatVersionText(std::uint16_t version);
    // `format` with its "%s" filled from `argument`.
    static std::string FormatMessageText(const std::string& format, const std::string& argument);

    // GUI thread only.
    HWND Control(int id) const { return Item(id); }
    StatusIcon CurrentStatusIcon() const { return m_statusIcon; }

    HICON m_icon = nullptr;
    std::int32_t m_result = 0;
    std::string m_detailText;  // lines end with CR LF
    std::int32_t m_updatedCount = 0;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

    // Exit (button 1, the dialog's OK command) and Detail (button 1008).
    void OnOK() override;
    void OnDetail();

private:
    void SetStatusIcon(StatusIcon icon) override;
    void CentreOnDesktopOnGuiThread();
    bool ExitUsable() const;
    void PaintMinimisedIcon();

    DWORD m_guiThread;
    GuiWorkQueue m_guiQueue;  // wakes the GUI thread with a message to the window
    // RunOnGuiThreadAfter's work by timer id; the GUI thread's own.
    std::map<UINT_PTR, std::function<void()>> m_timedWork;
    UINT_PTR m_nextTimer = 1;
    StatusIcon m_statusIcon = StatusIcon::None;
    RunStarter m_runStarter;
    GuiLevelSource m_guiLevelSource;
    MaySessionEndCheck m_maySessionEnd;
    SessionEndAction m_sessionEnding;

    WindowThreads m_threads;
};
