// SPDX-License-Identifier: MIT
#pragma once
// The application object: reads the package's configuration, chooses the run
// mode, performs the silent run itself or creates the main window, and decides
// the exit status.

#include <cstdint>

class CUSBRefirmDlg;
struct WindowModuleApi;

class CUSBRefirmApp {
public:
    CUSBRefirmApp() = default;
    CUSBRefirmApp(const CUSBRefirmApp&) = delete;
    CUSBRefirmApp& operator=(const CUSBRefirmApp&) = delete;

    // Start-up; always true. argc/argv go to the GUI toolkit only.
    bool InitInstance(int* argc, char** argv);
    // Runs the event loop when a window exists; returns at once otherwise.
    void Run();
    // The process exit status.
    std::int32_t ExitInstance();

    std::int32_t SilentRun();

private:
    enum class Mode { Silent, Window };
    static Mode ChooseMode();
    void CreateMainWindow(int* argc, char** argv);

    CUSBRefirmDlg* m_mainDialog = nullptr;
    bool m_silentRun = false;
    std::int32_t m_silentResult = 0;
    // Set when a window mode could not start (no display, no window module).
    std::int32_t m_startFailure = 0;
    const WindowModuleApi* m_windows = nullptr;
};
