/*
 * Builds the updater's main window from its dialog template, centres it and hands the update to a
 * starter callback that runs it on other threads. The starter must be set before Create, because
 * initialisation already calls it. Threads given to the window are joined when it is destroyed.
 * Work for the widgets passes through the GUI thread caller, and both the exit button and
 * PerformExit end in accept, which queues the application's quit.
 */
#include "app/CUSBRefirmDlg.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include "app/Centring.h"
#include "config/CConfig.h"
#include "config/MessageFormat.h"
#include "dialogs/CDetailResult.h"
#include "platform/GuiThreadCall.h"
#include "res/DialogTemplate.h"

namespace {

constexpr std::int32_t kNoVisibleWindow = -1;  // GUILEVEL of the runs without a visible window

// QRect::right() is x + width - 1, so the exclusive edges are computed here: x 10 and width 100
// give right 110, not 109.
ScreenRect ToScreenRect(const QRect& rect) {
    return ScreenRect{rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

}  // namespace

CUSBRefirmDlg::CUSBRefirmDlg(QWidget* parent)
    : QDialog(parent), m_icon(res::ApplicationIcon()), m_guiCaller(new GuiThreadCaller(this)) {
    m_controls = res::BuildDialog(*res::FindTemplate(res::kMainDialog), *this);
    if (auto* exitButton = qobject_cast<QPushButton*>(Control(res::kIdOk))) {
        connect(exitButton, &QPushButton::clicked, this, &CUSBRefirmDlg::accept);
    }
    if (auto* detailButton = qobject_cast<QPushButton*>(Control(res::kIdDetail))) {
        connect(detailButton, &QPushButton::clicked, this, &CUSBRefirmDlg::OnDetail);
    }
}

CUSBRefirmDlg::~CUSBRefirmDlg() {
    // Swapped out under the lock but joined outside it: a thread still inside AdoptThread would
    // otherwise wait for the mutex while this waits for the thread.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_threadsMutex);
        threads.swap(m_threads);
    }
    for (std::thread& thread : threads) {
        if (thread.joinable()) thread.join();
    }
}

bool CUSBRefirmDlg::Create() { return OnInitDialog(); }

void CUSBRefirmDlg::SetRunStarter(RunStarter starter) { m_runStarter = std::move(starter); }

void CUSBRefirmDlg::AdoptThread(std::thread thread) {
    std::lock_guard lock(m_threadsMutex);
    m_threads.push_back(std::move(thread));
}

void CUSBRefirmDlg::RequestQuit() {
    // Queued, so a worker can ask too; the quit then happens on the GUI thread.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, "quit", Qt::QueuedConnection);
    }
}

void CUSBRefirmDlg::RunOnGuiThread(const std::function<void()>& work) { m_guiCaller->Run(work); }

QWidget* CUSBRefirmDlg::Control(int id) const { return m_controls.Control(id); }

bool CUSBRefirmDlg::OnInitDialog() {
    setWindowIcon(m_icon);
    std::int32_t guiLevel = 0;
    {
        CConfig config;
        m_result = 0;
        config.Load();  // a failed load leaves GUILEVEL at 0: the interactive run
        guiLevel = config.m_guiLevel;
    }
    // Placed before show, so the window does not appear elsewhere first and then jump.
    CentreOnDesktopOnGuiThread();
    if (guiLevel != kNoVisibleWindow) show();
    StartRun(guiLevel);
    return true;
}

void CUSBRefirmDlg::StartRun(std::int32_t guiLevel) {
    // Without a starter the window opens and no run begins.
    if (m_runStarter) m_runStarter(*this, guiLevel);
}

void CUSBRefirmDlg::accept() {
    QDialog::accept();  // hides this modeless window
    RequestQuit();
}

void CUSBRefirmDlg::OnDetail() {
    CDetailResult detail(nullptr, m_detailText);
    detail.DoModal();
    update();
}

// Escape and the title bar's close button arrive here; doing nothing keeps the window open.
void CUSBRefirmDlg::reject() {}

void CUSBRefirmDlg::CentreOnDesktopOnGuiThread() {
    const QScreen* desktop = QGuiApplication::primaryScreen();
    if (desktop == nullptr) return;
    create();  // the frame is known once the native window exists
    const ScreenPoint position =
        CentredPosition(ToScreenRect(frameGeometry()), ToScreenRect(desktop->geometry()));
    move(position.x, position.y);
}

void CUSBRefirmDlg::PerformExit() {
    RunOnGuiThread([this] { accept(); });
}

std::string CUSBRefirmDlg::FormatMessageText(const std::string& format,
                                             const std::string& argument) {
    // The leading :: picks the free function; without it this member would call itself without
    // end.
    return ::FormatMessageText(format, argument);
}
