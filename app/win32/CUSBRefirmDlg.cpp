// SPDX-License-Identifier: MIT
#include "app/win32/CUSBRefirmDlg.h"

#include <atomic>

#include "app/win32/CDetailResult.h"
#include "app/window/Centring.h"
#include "res/DialogTemplate.h"

namespace {

// Posted to the main window: work waits for the GUI thread; the message loop
// is to end.
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT kQuitMessage = WM_APP + 2;
// The program's icon (icon resource 128 of the program file).
constexpr WORD kApplicationIconId = 128;

std::atomic<HWND> s_mainWindow{nullptr};

ScreenRect WindowRect(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return ScreenRect{rect.left, rect.top, rect.right, rect.bottom};
}

HICON LoadApplicationIcon() {
    HICON icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kApplicationIconId));
    return icon != nullptr ? icon : ::LoadIconW(nullptr, IDI_APPLICATION);
}

}  // namespace

CUSBRefirmDlg::CUSBRefirmDlg(HWND /*parent*/)
    : Win32Dialog(res::kMainDialog, res::kMainDialog),
      m_icon(LoadApplicationIcon()),
      m_guiThread(::GetCurrentThreadId()),
      m_guiQueue([this] { ::PostMessageW(Handle(), kWakeMessage, 0, 0); }) {}

CUSBRefirmDlg::~CUSBRefirmDlg() {
    m_threads.JoinAll([this] { m_guiQueue.RunPending(); });
    HWND expected = Handle();
    s_mainWindow.compare_exchange_strong(expected, nullptr);
}

bool CUSBRefirmDlg::Create() { return CreateModeless(nullptr); }

void CUSBRefirmDlg::SetRunStarter(RunStarter starter) { m_runStarter = std::move(starter); }

void CUSBRefirmDlg::SetGuiLevelSource(GuiLevelSource source) {
    m_guiLevelSource = std::move(source);
}

void CUSBRefirmDlg::SetSessionEndHandlers(MaySessionEndCheck mayEnd, SessionEndAction ending) {
    m_maySessionEnd = std::move(mayEnd);
    m_sessionEnding = std::move(ending);
}

void CUSBRefirmDlg::StartThread(std::function<void()> work) { m_threads.Start(std::move(work)); }

bool CUSBRefirmDlg::HasWorkingThreads() { return m_threads.HasWorking(); }

void CUSBRefirmDlg::RequestQuit() {
    // Posted, so a worker can ask too; the quit then happens on the GUI thread.
    if (HWND window = s_mainWindow.load()) ::PostMessageW(window, kQuitMessage, 0, 0);
}

int CUSBRefirmDlg::RunMessageLoop() {
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        HWND window = s_mainWindow.load();
        if (window != nullptr && ::IsDialogMessageW(window, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

void CUSBRefirmDlg::RunOnGuiThread(const std::function<void()>& work) {
    if (GuiWorkQueue::Abandoned()) return;
    if (::GetCurrentThreadId() == m_guiThread) {
        work();
        return;
    }
    m_guiQueue.RunAndWait(work);
}

void CUSBRefirmDlg::PostToGuiThread(std::function<void()> work) {
    m_guiQueue.Post(std::move(work));
}

void CUSBRefirmDlg::RunOnGuiThreadAfter(std::chrono::milliseconds delay,
                                        std::function<void()> work) {
    const UINT_PTR id = m_nextTimer++;
    if (::SetTimer(Handle(), id, static_cast<UINT>(delay.count()), nullptr) == 0) return;
    m_timedWork.emplace(id, std::move(work));
}

bool CUSBRefirmDlg::OnInitDialog() {
    s_mainWindow.store(Handle());
    ::SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    ::SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    m_result = 0;
    // A package that cannot be read leaves GUILEVEL at 0: the interactive run.
    const std::int32_t guiLevel = m_guiLevelSource ? m_guiLevelSource() : 0;
    CentreOnDesktopOnGuiThread();
    constexpr std::int32_t kNoWindow = -1;
    if (guiLevel != kNoWindow) ::ShowWindow(Handle(), SW_SHOW);
    if (m_runStarter) m_runStarter(*this, guiLevel);
    return true;
}

bool CUSBRefirmDlg::ExitUsable() const {
    HWND exitButton = Control(res::kIdOk);
    return exitButton != nullptr && ::IsWindowVisible(exitButton) && ::IsWindowEnabled(exitButton);
}

bool CUSBRefirmDlg::OnCommand(int id, int notifyCode) {
    switch (id) {
        case IDOK:
            // Enter sends the OK command even while Exit is hidden or
            // disabled; only an Exit the user can press ends the program.
            if (ExitUsable()) OnOK();
            return true;
        case IDCANCEL:
            // Esc has no meaning in this window.
            return true;
        case res::kIdDetail:
            if (notifyCode == BN_CLICKED) OnDetail();
            return true;
        default:
            return false;
    }
}

bool CUSBRefirmDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    switch (message) {
        case WM_CTLCOLORSTATIC:
            // The status text lies over the progress bar (its first lines are
            // empty): it draws its letters only, so the bar shows through.
            if (reinterpret_cast<HWND>(lParam) != Control(res::kIdStatusText)) return false;
            ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            result = reinterpret_cast<INT_PTR>(::GetStockObject(NULL_BRUSH));
            return true;
        case kWakeMessage:
            m_guiQueue.RunPending();
            return true;
        case kQuitMessage:
            ::PostQuitMessage(0);
            return true;
        case WM_TIMER: {
            const auto found = m_timedWork.find(wParam);
            if (found == m_timedWork.end()) return false;
            ::KillTimer(Handle(), wParam);
            const std::function<void()> work = std::move(found->second);
            m_timedWork.erase(found);
            work();
            return true;
        }
        case WM_CLOSE:
            // A close request is the Exit command while Exit can be pressed,
            // and does nothing while a run or the wait works.
            if (ExitUsable()) OnOK();
            return true;
        case WM_PAINT:
            if (!::IsIconic(Handle())) return false;
            PaintMinimisedIcon();
            return true;
        case WM_QUERYDRAGICON:
            result = reinterpret_cast<INT_PTR>(m_icon);
            return true;
        case WM_QUERYENDSESSION:
            result = !m_maySessionEnd || m_maySessionEnd(*this) ? TRUE : FALSE;
            return true;
        case WM_ENDSESSION:
            if (wParam != FALSE && m_sessionEnding) m_sessionEnding(*this);
            return true;
        default:
            return false;
    }
}

void CUSBRefirmDlg::PaintMinimisedIcon() {
    PAINTSTRUCT paint{};
    HDC context = ::BeginPaint(Handle(), &paint);
    ::SendMessageW(Handle(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(context), 0);
    const int iconWidth = ::GetSystemMetrics(SM_CXICON);
    const int iconHeight = ::GetSystemMetrics(SM_CYICON);
    RECT client{};
    ::GetClientRect(Handle(), &client);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    ::DrawIcon(context, x, y, m_icon);
    ::EndPaint(Handle(), &paint);
}

void CUSBRefirmDlg::OnOK() {
    // The dialog's OK processing hides this modeless window.
    ::ShowWindow(Handle(), SW_HIDE);
    ::PostQuitMessage(0);
}

void CUSBRefirmDlg::OnDetail() {
    CDetailResult detail(nullptr, m_detailText);
    detail.DoModal();
    ::InvalidateRect(Handle(), nullptr, TRUE);
}

void CUSBRefirmDlg::CentreOnDesktopOnGuiThread() {
    const ScreenPoint position =
        CentredPosition(WindowRect(Handle()), WindowRect(::GetDesktopWindow()));
    ::SetWindowPos(Handle(), nullptr, position.x, position.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CUSBRefirmDlg::PerformExit() {
    RunOnGuiThread([this] { OnOK(); });
}
