// SPDX-License-Identifier: MIT
#pragma once
// The main window: a modeless dialog built from template 102 that shows the
// progress and outcome of an update with a status icon, a status text, a
// progress bar and the Exit and Detail buttons. The runs drive it from their
// own threads through the display and control operations below, each of which
// runs on the GUI thread and returns when it has taken effect.

#include <QDialog>
#include <QIcon>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/window/MainWindowDisplay.h"
#include "app/window/WindowThreads.h"
#include "res/DialogBuilder.h"

class GuiThreadCaller;

class CUSBRefirmDlg : public QDialog, public MainWindowDisplay<CUSBRefirmDlg> {
    Q_OBJECT
public:
    // Starts the run that belongs to the window (the hidden-window run when
    // guiLevel is -1, else the interactive run). Called once, on the GUI
    // thread, at the end of the window's initialisation.
    using RunStarter = std::function<void(CUSBRefirmDlg& dialog, std::int32_t guiLevel)>;

    explicit CUSBRefirmDlg(QWidget* parent = nullptr);
    ~CUSBRefirmDlg() override;

    // Initialises the window, which exists hidden after construction: icon,
    // m_result, centring, shown unless GUILEVEL is -1, run started. Returns true.
    bool Create();

    // Set before Create(); without one no run is started.
    void SetRunStarter(RunStarter starter);

    // Starts `work` on a thread that the window owns. The window joins its
    // threads when it is destroyed, serving their calls to the GUI thread
    // until they have ended. Callable from any thread.
    void StartThread(std::function<void()> work);
    // Takes over a thread started elsewhere; it is joined the same way, but
    // must not wait on the GUI thread once the event loop has ended.
    void AdoptThread(std::thread thread);
    // Whether a thread of the window may still be working (adopted threads
    // always count as working: their end is not known).
    bool HasWorkingThreads();

    // Ends the application's event loop; callable from any thread.
    static void RequestQuit();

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
    // Gives the control the keyboard focus (once the window is active).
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
    QWidget* Control(int id) const;
    StatusIcon CurrentStatusIcon() const { return m_statusIcon; }

    QIcon m_icon;
    std::int32_t m_result = 0;
    std::string m_detailText;  // lines end with CR LF
    std::int32_t m_updatedCount = 0;

protected:
    virtual bool OnInitDialog();
    virtual void StartRun(std::int32_t guiLevel);

    // Exit (button 1, the dialog's accept) and Detail (button 1008).
    void accept() override;
    void OnDetail();
    // Esc has no meaning in this window: the dialog stays as it is.
    void reject() override;
    // A close request from the window system is the Exit command while Exit
    // can be pressed, and does nothing while a run or the wait works.
    void closeEvent(QCloseEvent* event) override;
    // The status icon keeps its colours while its control is disabled.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetStatusIcon(StatusIcon icon) override;
    void CentreOnDesktopOnGuiThread();

    res::BuiltDialog m_controls;
    GuiThreadCaller* m_guiCaller;
    StatusIcon m_statusIcon = StatusIcon::None;
    RunStarter m_runStarter;

    WindowThreads m_threads;
};
