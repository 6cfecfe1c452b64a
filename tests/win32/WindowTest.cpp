// SPDX-License-Identifier: MIT
// The Windows window part under wine: the main window and the licence and
// detailed result dialogs open from their templates with the templates' sizes
// and texts, the main window is centred, the runs' display operations work
// from a worker thread, and the dialogs answer as the runs expect.
//
//   usbrefirm_win32_window_test                   every check; exit status 1 on a failure
//   usbrefirm_win32_window_test --screenshot main|licence PNG [LICENCE_FILE]
//       the window or dialog in the system's language, saved as PNG (checked too)

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/CDetailResult.h"
#include "app/win32/CEula.h"
#include "app/win32/CUSBRefirmDlg.h"
#include "app/window/Centring.h"
#include "app/window/WindowProgressSink.h"
#include "dialogs/DialogResult.h"
#include "platform/Locale.h"
#include "res/DialogTemplate.h"
#include "res/Win32Text.h"
#include "tests/win32/PngFile.h"

namespace {

// A plain int, changed only on the GUI thread: the worker functions below make no checks
// themselves but leave results for the code that runs after the message loop.
int g_failures = 0;

// Reports and carries on, so one run shows every failure. A caller that needs the checked thing
// afterwards, such as a window handle, has to test it again and return.
void Check(bool condition, const std::string& what) {
    if (condition) return;
    ++g_failures;
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
}

// Gives place and size instead of the four edges: {10, 20, 110, 70} reads "(10,20 100x50)".
std::string Describe(const RECT& rect) {
    return "(" + std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
           std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top) +
           ")";
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A rectangle of the template in the dialog's own pixels, as the dialog
// manager converts dialog units with the dialog's font.
// Place and size are converted apart, as the dialog manager places controls.
RECT MapTemplateRect(HWND dialog, int x, int y, int width, int height) {
    // An empty rectangle at the place converts x and y alone. Rounding makes the difference: at 6
    // pixels to 4 horizontal units, x 1 and width 1 each round from 1.5 to 2 and end at 4, while
    // converting the right edge 2 in one go gives 3.
    RECT place{x, y, x, y};
    RECT size{0, 0, width, height};
    ::MapDialogRect(dialog, &place);
    ::MapDialogRect(dialog, &size);
    return RECT{place.left, place.top, place.left + size.right, place.top + size.bottom};
}

std::string WindowText(HWND window) {
    // The length leaves out the terminating null, but the count passed to GetWindowTextW includes
    // it, hence the + 1. The null lands on the string's own terminator, and an empty title works
    // the same way.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)), L'\0');
    ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()) + 1);
    return res::ToUtf8(text);
}

std::string ClassName(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return res::ToUtf8(name);
}

// Group boxes and radio buttons are Button windows with other styles, and icons are Static
// windows, so several kinds share one class.
const char* ExpectedClass(res::ControlKind kind) {
    switch (kind) {
        case res::ControlKind::DefaultPushButton:
        case res::ControlKind::PushButton:
        case res::ControlKind::GroupBox:
        case res::ControlKind::AutoRadioButton:
            return "Button";
        case res::ControlKind::StaticText:
        case res::ControlKind::StaticIcon:
            return "Static";
        case res::ControlKind::ReadOnlyEdit:
            return "Edit";
        case res::ControlKind::SortedListBox:
            return "ListBox";
        case res::ControlKind::ProgressBar:
            return "msctls_progress32";
    }
    // Reached only by a value outside the enumeration; no window class has an empty name, so the
    // class check then fails.
    return "";
}

// The dialog's client area and every control against the template: size and
// place in dialog units, class, id and text. Controls come in template order.
void CheckAgainstTemplate(HWND dialog, const res::DialogTemplate& dialogTemplate,
                          const std::string& name) {
    RECT client{};
    ::GetClientRect(dialog, &client);
    // A template's size is that of the client area, without frame and caption, so it is compared
    // with the client rectangle, which also starts at 0,0.
    const RECT expected =
        MapTemplateRect(dialog, 0, 0, dialogTemplate.width, dialogTemplate.height);
    Check(SameRect(client, expected),
          name + ": client area " + Describe(client) + ", template " + Describe(expected));
    std::printf("%s: client area %ldx%ld pixels for %dx%d dialog units\n", name.c_str(),
                client.right, client.bottom, dialogTemplate.width, dialogTemplate.height);

    // Window list and template list are walked in step, so a missing or swapped control shows up
    // as a wrong id at its position and at those after it.
    HWND child = ::GetWindow(dialog, GW_CHILD);
    for (const res::ControlTemplate& control : dialogTemplate.controls) {
        const std::string what =
            name + " control " + std::to_string(control.id) + " \"" + control.text + "\"";
        Check(child != nullptr, what + ": missing");
        // With no window left there is nothing to compare, and the remaining template controls
        // would only repeat the same failure.
        if (child == nullptr) return;
        Check(::GetDlgCtrlID(child) == control.id,
              what + ": id " + std::to_string(::GetDlgCtrlID(child)));
        Check(ClassName(child) == ExpectedClass(control.kind),
              what + ": class " + ClassName(child));
        // GetWindowRect answers in screen coordinates. Mapping the rectangle as two points brings
        // it into the dialog's client coordinates, which the template uses.
        RECT placed{};
        ::GetWindowRect(child, &placed);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
        const RECT wanted =
            MapTemplateRect(dialog, control.x, control.y, control.width, control.height);
        // An icon control takes the size of its icon; its place is the template's.
        const bool sized = control.kind != res::ControlKind::StaticIcon;
        Check(sized ? SameRect(placed, wanted)
                    : placed.left == wanted.left && placed.top == wanted.top,
              what + ": at " + Describe(placed) + ", template " + Describe(wanted));
        // Edit and list box contents come from the run and not from the template; the licence and
        // detail checks compare their edit texts separately.
        if (control.kind != res::ControlKind::ReadOnlyEdit &&
            control.kind != res::ControlKind::SortedListBox) {
            Check(WindowText(child) == control.text, what + ": text \"" + WindowText(child) + "\"");
        }
        child = ::GetWindow(child, GW_HWNDNEXT);
    }
}

// Runs the window's message loop until the quit message.
void RunUntilQuit() { CUSBRefirmDlg::RunMessageLoop(); }

// Dispatches messages for the given time, so windows paint.
void PumpFor(std::chrono::milliseconds duration) {
    // The steady clock keeps the wait right if the system time is changed meanwhile. The inner
    // loop empties the queue, then the short sleep keeps the wait from using a whole processor.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(10);
    }
}

// Copies the pixels from the screen and does not ask the window to draw itself, so the window must
// be visible, uncovered and already painted. Callers therefore let messages run for a while first.
bool SaveWindowPicture(HWND window, const std::wstring& path) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    // The previous object is put back right after the copy because GetDIBits needs a bitmap that
    // is not selected into a device context, and a selected bitmap cannot be deleted.
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::SelectObject(memory, previous);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Four bytes a pixel keep each row a multiple of four bytes, so the rows have no padding and
    // the loop below can step through them as one run.
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), bgra.data(), &info, DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);

    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width) * height * 3);
    // The bitmap stores blue, green, red and an unused byte; PNG wants red first, so bytes 2, 1, 0
    // are taken and the fourth is dropped.
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        rgb.insert(rgb.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
    }
    return WritePngFile(path, width, height, rgb);
}

// --- The main window -------------------------------------------------------

struct MainTexts {
    const char* caption;
    // Shown first and then replaced by the waiting text, so the check of the waiting text also
    // proves that the second status replaced the first.
    const char* transfer;
    const char* waiting;
    const char* error;
};

constexpr MainTexts kEnglishTexts{
    "Example Printer Firmware Update", "Writing firmware Ver. 1.10 ...",
    "The printer is restarting. Please wait.", "The printer is not ready."};
constexpr MainTexts kJapaneseTexts{
    "プリンタ ファームウェア更新の例", "ファームウェア Ver. 1.10 を書き込んでいます...",
    "プリンタを再起動しています。お待ちください。", "プリンタの準備ができていません。"};

// Uses the same language test as the expected button captions, so one run never mixes the two
// languages.
const MainTexts& TextsOfSystem() {
    return platform::IsJapaneseSystem() ? kJapaneseTexts : kEnglishTexts;
}

// Drives the window from a worker thread as the end of a successful run does,
// with the wait on the bar: each call returns once the GUI thread has done it.
void DriveToWaitDisplay(CUSBRefirmDlg& dialog, const MainTexts& texts) {
    dialog.SetCaption(texts.caption);
    // Both buttons are out of reach while the transfer display is up and return together once it
    // is over.
    for (const int id : {res::kIdOk, res::kIdDetail}) {
        dialog.EnableControl(id, false);
        dialog.ShowControl(id, false);
    }
    dialog.ClearStatus();
    dialog.ShowProgressDisplay();
    dialog.ShowStatusText(CUSBRefirmDlg::LayoutBelowProgress, texts.transfer);
    // The bar is filled to 1000 of 1000 here and then given a new range for the wait, so the later
    // check of 2 in 0..5 also shows that nothing of the transfer is left on it.
    dialog.SetProgressRange(0, 1000);
    dialog.SetProgressPosition(1000);
    dialog.SetUpdatedCount(1);
    dialog.ShowStatusText(CUSBRefirmDlg::LayoutBelowProgress, texts.waiting);
    dialog.m_detailText = "EXAMPLE-P100\r\n";
    for (const int id : {res::kIdOk, res::kIdDetail}) {
        dialog.ShowControl(id, true);
        dialog.EnableControl(id, true);
    }
    dialog.SetButtonCaptions();
    dialog.FocusControl(res::kIdOk);
    // Disabled only after it has been shown, enabled and given the focus. CheckMainWindowDisplay
    // depends on this state when it tests that Enter does nothing.
    dialog.EnableControl(res::kIdOk, false);
    dialog.SetProgressRange(0, 5);
    dialog.SetProgressPosition(2);
}

// Opens the main window as the program does (no run), checks it, then runs
// `worker` on a thread while the GUI thread serves it.
void WithMainWindow(const std::function<void(CUSBRefirmDlg&)>& worker,
                    const std::function<void(CUSBRefirmDlg&)>& afterwards) {
    // The window lives on this stack frame, and the thread holds references to it and to worker.
    // That holds because the message loop below ends only on the quit message that is posted after
    // worker has returned.
    CUSBRefirmDlg dialog;
    Check(dialog.Create(), "main window: created");
    // Neither callback runs without a window, so results that callers collect in them keep their
    // starting values.
    if (dialog.Handle() == nullptr) return;
    Check(::IsWindowVisible(dialog.Handle()) != FALSE, "main window: shown for GUILEVEL 0");
    CheckAgainstTemplate(dialog.Handle(), *res::FindTemplate(res::kMainDialog), "main window");

    RECT window{};
    RECT desktop{};
    ::GetWindowRect(dialog.Handle(), &window);
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    // The expected place is calculated from the window's real size on the whole desktop, so the
    // check holds for any screen size and font.
    const ScreenPoint centred =
        CentredPosition(ScreenRect{window.left, window.top, window.right, window.bottom},
                        ScreenRect{desktop.left, desktop.top, desktop.right, desktop.bottom});
    Check(window.left == centred.x && window.top == centred.y,
          "main window: at " + Describe(window) + ", centred on " + Describe(desktop));

    dialog.StartThread([&dialog, &worker] {
        worker(dialog);
        // PostQuitMessage puts the quit message in the queue of the thread that calls it. Called
        // directly on the worker it would never reach the GUI thread's loop, so the call itself is
        // handed over.
        dialog.PostToGuiThread([] { ::PostQuitMessage(0); });
    });
    RunUntilQuit();
    // The loop has ended but the window still exists. Messages sent from this thread go straight
    // to the window procedure, so afterwards can read and operate controls without a loop; posted
    // messages and painting need one.
    afterwards(dialog);
}

void CheckMainWindowDisplay() {
    const MainTexts& texts = TextsOfSystem();
    WithMainWindow(
        [&texts](CUSBRefirmDlg& dialog) { DriveToWaitDisplay(dialog, texts); },
        [&texts](CUSBRefirmDlg& dialog) {
            Check(WindowText(dialog.Handle()) == texts.caption, "main window: caption");
            // LayoutBelowProgress puts four line ends before the text to move it under the bar;
            // LayoutBesideIcon uses two, as CheckErrorIcons expects.
            Check(WindowText(dialog.Control(res::kIdStatusText)) ==
                      std::string("\n\n\n\n") + texts.waiting,
                  "main window: status text below the progress bar");
            Check(dialog.CurrentStatusIcon() == CUSBRefirmDlg::StatusIcon::Information,
                  "main window: information icon");
            HWND bar = dialog.Control(res::kIdProgress);
            Check(::IsWindowVisible(bar) != FALSE, "main window: progress bar shown");
            Check(::SendMessageW(bar, PBM_GETPOS, 0, 0) == 2, "main window: progress position 2");
            // With FALSE as its first argument PBM_GETRANGE returns the upper limit, here 5; TRUE
            // would ask for the lower one.
            Check(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0) == 5,
                  "main window: progress range 0..5");
            const bool japanese = platform::IsJapaneseSystem();
            Check(WindowText(dialog.Control(res::kIdOk)) == (japanese ? "終了" : "Exit"),
                  "main window: Exit caption of the system's language");
            Check(WindowText(dialog.Control(res::kIdDetail)) == (japanese ? "詳細" : "Detail"),
                  "main window: Detail caption of the system's language");

            // Enter (the OK command) does nothing while Exit is disabled ...
            ::SendMessageW(dialog.Handle(), WM_COMMAND, IDOK, 0);
            // Exit is still disabled from the end of DriveToWaitDisplay, which is what this step
            // needs; it is enabled only for the steps after it.
            Check(::IsWindowVisible(dialog.Handle()) != FALSE,
                  "main window: Enter with Exit disabled");
            // ... nor does Esc, ever; the close request is Exit once it is enabled.
            ::EnableWindow(dialog.Control(res::kIdOk), TRUE);
            ::SendMessageW(dialog.Handle(), WM_COMMAND, IDCANCEL, 0);
            Check(::IsWindowVisible(dialog.Handle()) != FALSE, "main window: Esc has no meaning");
            ::SendMessageW(dialog.Handle(), WM_CLOSE, 0, 0);
            Check(::IsWindowVisible(dialog.Handle()) == FALSE, "main window: closed by Exit");
            MSG quit{};
            // The worker's quit message was already taken by the loop, so this one can only come
            // from Exit. Removing it matters too: left in the queue, it would end the next
            // window's loop at once.
            Check(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE,
                  "main window: Exit ends the message loop");
        });
}

// The error display's icon: error before any printer was updated, else warning.
void CheckErrorIcons() {
    const MainTexts& texts = TextsOfSystem();
    std::vector<CUSBRefirmDlg::StatusIcon> seen;
    WithMainWindow(
        [&](CUSBRefirmDlg& dialog) {
            // The order counts: 0 must come first to see the error icon, since the same call gives
            // the warning icon once the count is 1.
            for (const std::int32_t updated : {0, 1}) {
                dialog.SetUpdatedCount(updated);
                dialog.ShowErrorStatus(CUSBRefirmDlg::LayoutBesideIcon, texts.error);
                // The icon is read on the GUI thread after each display, because the second error
                // display replaces the first. The vector belongs to the enclosing function and is
                // examined after the loop has ended.
                dialog.RunOnGuiThread([&] { seen.push_back(dialog.CurrentStatusIcon()); });
            }
        },
        [&](CUSBRefirmDlg& dialog) {
            // The size is tested first so that the two elements are not read if an entry is
            // missing.
            Check(seen.size() == 2 && seen[0] == CUSBRefirmDlg::StatusIcon::Error &&
                      seen[1] == CUSBRefirmDlg::StatusIcon::Warning,
                  "main window: error icon, then warning icon after an update");
            Check(
                WindowText(dialog.Control(res::kIdStatusText)) == std::string("\n\n") + texts.error,
                "main window: error text beside the icon");
            Check(::IsWindowVisible(dialog.Control(res::kIdProgress)) == FALSE,
                  "main window: the error display hides the bar");
        });
}

// A transfer's progress from a worker: the bar ends at the exact count, and
// the worker never waits for the window.
void CheckTransferProgress() {
    // 1048576 is above 65535, so the check also covers a length that does not fit the progress
    // bar's older 16-bit range message.
    constexpr std::uint32_t kLength = 1u << 20;
    WithMainWindow(
        [](CUSBRefirmDlg& dialog) {
            dialog.ShowProgressDisplay();
            // The sink is local to the worker function, so it is destroyed before the quit message
            // is posted.
            WindowProgressSink progress(dialog);
            progress.SetRange(kLength);
            // 256 steps of 4096, the last of them exactly kLength. They come with no pause, far
            // faster than a window repaints, and the final one must still reach the bar.
            for (std::uint32_t sent = 4096; sent <= kLength; sent += 4096) {
                progress.SetPosition(sent);
            }
        },
        [](CUSBRefirmDlg& dialog) {
            HWND bar = dialog.Control(res::kIdProgress);
            Check(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0) == static_cast<LRESULT>(kLength),
                  "transfer progress: range of the data length");
            Check(::SendMessageW(bar, PBM_GETPOS, 0, 0) == static_cast<LRESULT>(kLength),
                  "transfer progress: the bar ends full");
        });
}

// --- The modal dialogs -----------------------------------------------------

// What the test does once a modal dialog is up: checks, then answers.
std::function<void(HWND)> g_onDialogShown;

// A timer procedure gets no pointer to data of its own, so the action waits in g_onDialogShown.
// The dialog's modal loop dispatches the timer message, which brings this call onto the GUI thread
// while DoModal is still running.
void CALLBACK OnDialogTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    // The dialog's handle is not passed in; the active window of this thread is the dialog that
    // has just opened.
    HWND dialog = ::GetActiveWindow();
    Check(dialog != nullptr, "modal dialog: shown and active");
    if (dialog != nullptr && g_onDialogShown) g_onDialogShown(dialog);
}

// Runs `modal` with `onShown` called inside its message loop once it is up.
template <typename Modal>
int WhenShown(Modal&& modal, std::function<void(HWND)> onShown, UINT delay = 50) {
    // The action is stored before the timer starts. modal then blocks until the dialog ends, so
    // onShown must answer the dialog or set something going that will, as PressKeys does.
    g_onDialogShown = std::move(onShown);
    ::SetTimer(nullptr, 0, delay, OnDialogTimer);
    const int result = modal();
    // Cleared because the action usually holds references to the caller's local variables, which
    // end with the caller.
    g_onDialogShown = nullptr;
    return result;
}

// Keys pressed one at a time, each on the control that has the focus by
// then, through the dialog's own message loop (as a user's keys arrive).
std::vector<UINT> g_keys;

void CALLBACK OnKeyTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    // The timer repeats, one key a tick, and stops on the first tick that finds no key. If the
    // last key closed the dialog, that tick can arrive in the next dialog's loop, where it posts
    // nothing.
    if (g_keys.empty()) {
        ::KillTimer(nullptr, timer);
        return;
    }
    const UINT key = g_keys.front();
    g_keys.erase(g_keys.begin());
    // Looked up again for each key, since the key before may have moved the focus, as Tab does.
    // The keys are posted and not sent so that they pass through the message loop, where the
    // dialog manager handles Tab, arrows and Enter.
    HWND focus = ::GetFocus();
    ::PostMessageW(focus, WM_KEYDOWN, key, 1);
    ::PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
}

void PressKeys(std::vector<UINT> keys) {
    // Returns before any key is pressed; the keys arrive once the caller is back in the dialog's
    // loop.
    g_keys = std::move(keys);
    ::SetTimer(nullptr, 0, 50, OnKeyTimer);
}

// Sent and not posted, so the dialog has handled one click before the next is made.
void Click(HWND dialog, int id) { ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

std::string WriteLicenceFixture() {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"usbrefirm-licence-test.txt";
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // The size written is sizeof(text) - 1, which leaves the terminating null out of the file. The
    // licence check expects a line end after "Second line" that this file does not have.
    const char text[] = "First line\r\nSecond line";  // the last line has no line end
    DWORD written = 0;
    ::WriteFile(file, text, sizeof(text) - 1, &written, nullptr);
    ::CloseHandle(file);
    return res::ToUtf8(path);
}

void CheckLicenceDialog() {
    const std::string licence = WriteLicenceFixture();
    struct Case {
        const char* name;
        // Clicked in this order, so with accept and then decline the later choice counts.
        std::vector<int> clicks;  // radio buttons, then OK
        int expected;
    };
    // OK with no click gives the cancel result because decline is already selected when the dialog
    // opens.
    const Case cases[] = {
        {"OK without a choice", {}, dialogs::kResultCancel},
        {"accept, OK", {res::kIdAccept}, dialogs::kResultOk},
        {"accept, decline, OK", {res::kIdAccept, res::kIdDecline}, dialogs::kResultCancel},
    };
    for (const int templateId : {res::kEulaEnglish, res::kEulaJapanese}) {
        const res::DialogTemplate& dialogTemplate = *res::FindTemplate(templateId);
        const std::string name = "licence " + std::to_string(templateId);
        for (const Case& c : cases) {
            CEula eula(nullptr, templateId, "Example Title", licence);
            const int result = WhenShown(
                [&] { return eula.DoModal(); },
                [&](HWND dialog) {
                    // Layout and texts are the same in each case, so they are checked once per
                    // template, in the first case, before any click could change the preselected
                    // choice. c refers into the array, so comparing addresses identifies the case.
                    if (&c == &cases[0]) {
                        CheckAgainstTemplate(dialog, dialogTemplate, name);
                        Check(WindowText(dialog) == "Example Title", name + ": caption");
                        Check(WindowText(::GetDlgItem(dialog, res::kIdLicenceText)) ==
                                  "First line\r\nSecond line\r\n",
                              name + ": licence text");
                        Check(::IsDlgButtonChecked(dialog, res::kIdDecline) == BST_CHECKED,
                              name + ": decline preselected");
                    }
                    for (const int id : c.clicks) Click(dialog, id);
                    Click(dialog, IDOK);
                });
            Check(result == c.expected,
                  name + ", " + c.name + ": result " + std::to_string(result));
        }
        // OK has the focus; Tab reaches the choice made (decline), as the
        // dialog manager enters a group of radio buttons; Up takes the accept
        // choice, Enter is OK.
        CEula keyboard(nullptr, templateId, "Example Title", licence);
        // The second callback only queues the keys and returns; DoModal ends later, when Enter
        // arrives. With decline preselected, the OK result shows that Up really moved the choice.
        const int keyed = WhenShown([&] { return keyboard.DoModal(); },
                                    [](HWND) {
                                        PressKeys({VK_TAB, VK_UP, VK_RETURN});
                                    });
        Check(keyed == dialogs::kResultOk, name + ": Tab, Up, Enter accepts");
        CEula closed(nullptr, templateId, "Example Title", licence);
        const int closedResult =
            WhenShown([&] { return closed.DoModal(); },
                      [](HWND dialog) { ::SendMessageW(dialog, WM_CLOSE, 0, 0); });
        Check(closedResult == dialogs::kResultCancel, name + ": closed gives 2");
    }
    // Called without WhenShown because no dialog opens here: its timer would stay pending and fire
    // in a later dialog's loop.
    CEula missing(nullptr, res::kEulaEnglish, "Example Title", licence + ".missing");
    Check(missing.DoModal() == dialogs::kResultCancel, "licence: a missing file gives 2 at once");
}

void CheckDetailDialog() {
    CDetailResult detail(nullptr, "Line 1\r\nLine 2\r\n");
    WhenShown(
        [&] { return detail.DoModal(); },
        [](HWND dialog) {
            // One template serves both languages here, while the licence has one for each; the
            // caption below still has to follow the system.
            CheckAgainstTemplate(dialog, *res::FindTemplate(res::kDetailResult), "detailed result");
            Check(WindowText(dialog) ==
                      (platform::IsJapaneseSystem() ? "詳細結果" : "Detailed Result"),
                  "detailed result: caption of the system's language");
            Check(WindowText(::GetDlgItem(dialog, res::kIdDetailText)) == "Line 1\r\nLine 2\r\n",
                  "detailed result: text");
            // Needed as well as the checks, since DoModal returns only after an answer. Its result
            // is not compared.
            Click(dialog, IDOK);
        });
}

// --- Pictures --------------------------------------------------------------

int MainWindowPicture(const std::wstring& path) {
    const MainTexts& texts = TextsOfSystem();
    // Stays false if the window could not be created, so the check below fails in that case too.
    bool saved = false;
    WithMainWindow([&texts](CUSBRefirmDlg& dialog) { DriveToWaitDisplay(dialog, texts); },
                   [&](CUSBRefirmDlg& dialog) {
                       // The message loop has already ended, so messages are dispatched by hand to
                       // let the last texts and the bar be painted before the copy from the
                       // screen.
                       PumpFor(std::chrono::milliseconds(800));
                       saved = SaveWindowPicture(dialog.Handle(), path);
                   });
    Check(saved, "main window: picture saved");
    return g_failures == 0 ? 0 : 1;
}

int LicencePicture(const std::wstring& path, const std::string& licence) {
    const bool japanese = platform::IsJapaneseSystem();
    const int templateId = japanese ? res::kEulaJapanese : res::kEulaEnglish;
    const MainTexts& texts = TextsOfSystem();
    bool saved = false;
    CEula eula(nullptr, templateId, texts.caption, licence);
    // The delay of 800 milliseconds replaces the usual 50 so that the dialog's own loop has time
    // to paint it before the picture is taken.
    const int result =
        WhenShown([&] { return eula.DoModal(); },
                  [&](HWND dialog) {
                      CheckAgainstTemplate(dialog, *res::FindTemplate(templateId), "licence");
                      saved = SaveWindowPicture(dialog, path);
                      ::SendMessageW(dialog, WM_CLOSE, 0, 0);
                  },
                  800);
    // A missing licence file gives this same result without any dialog, so it is the saved flag
    // that shows whether the dialog was open.
    Check(result == dialogs::kResultCancel, "licence: closed");
    Check(saved, "licence: picture saved");
    return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main() {
    // Registers the progress bar's window class, which must exist before a dialog that contains
    // such a control is created.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    int argc = 0;
    // Takes the wide command line, so paths keep characters that the narrow arguments of main
    // could lose. The strings are copied into args before the block is freed.
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    const std::vector<std::wstring> args(argv, argv + argc);
    ::LocalFree(argv);
    // The program's own name is args[0], so the picture's path is the fourth entry. An incomplete
    // --screenshot call matches neither form and ends at the usage text.
    if (args.size() >= 4 && args[1] == L"--screenshot" && args[2] == L"main") {
        return MainWindowPicture(args[3]);
    }
    if (args.size() >= 5 && args[1] == L"--screenshot" && args[2] == L"licence") {
        return LicencePicture(args[3], res::ToUtf8(args[4]));
    }
    if (args.size() > 1) {
        std::fprintf(stderr,
                     "usage: usbrefirm_win32_window_test [--screenshot main PNG | "
                     "--screenshot licence PNG LICENCE_FILE]\n");
        // Different from the 1 of a failed check, so a script can tell a wrong call from a failed
        // test.
        return 64;
    }

    std::printf("system language: %s\n", platform::IsJapaneseSystem() ? "Japanese" : "English");
    // The checks run one after another on this thread and share its message queue, so each has to
    // leave no quit message behind for the next.
    CheckMainWindowDisplay();
    CheckErrorIcons();
    CheckTransferProgress();
    CheckLicenceDialog();
    CheckDetailDialog();
    std::printf("%s: %d failure(s)\n", g_failures == 0 ? "PASS" : "FAIL", g_failures);
    return g_failures == 0 ? 0 : 1;
}
