// SPDX-License-Identifier: MIT
#include "app/window/CUSBRefirmDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include "app/window/Centring.h"
#include "config/CConfig.h"
#include "config/MessageFormat.h"
#include "dialogs/CDetailResult.h"
#include "platform/GuiThreadCall.h"
#include "res/DialogTemplate.h"

namespace {

// The icon the program set for the application, drawn once; drawn here where
// none was set.
QIcon WindowIcon() {
    const QIcon set = QGuiApplication::windowIcon();
    return set.isNull() ? res::ApplicationIcon() : set;
}

// Right and bottom lie one past the last pixel: x 100 and width 400 give 500, where QRect::right()
// would give 499.
ScreenRect ToScreenRect(const QRect& rect) {
    return ScreenRect{rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

}  // namespace

CUSBRefirmDlg::CUSBRefirmDlg(QWidget* parent)
    : QDialog(parent), m_icon(WindowIcon()), m_guiCaller(new GuiThreadCaller(this)) {
    m_controls = res::BuildDialog(*res::FindTemplate(res::kMainDialog), *this);
    // The cast gives null for a missing control as well as for one of another type; the button
    // then simply stays unconnected.
    if (auto* exitButton = qobject_cast<QPushButton*>(Control(res::kIdOk))) {
        connect(exitButton, &QPushButton::clicked, this, &CUSBRefirmDlg::accept);
    }
    if (auto* detailButton = qobject_cast<QPushButton*>(Control(res::kIdDetail))) {
        connect(detailButton, &QPushButton::clicked, this, &CUSBRefirmDlg::OnDetail);
    }
    if (QWidget* icon = Control(res::kIdStatusIcon)) icon->installEventFilter(this);
}

CUSBRefirmDlg::~CUSBRefirmDlg() {
    // A worker may be blocked in RunOnGuiThread, and the event loop no longer serves it here.
    // JoinAll is given RunPending so that such calls still run; a plain join would wait forever.
    // It happens in the destructor's body, while the controls those calls use still exist.
    m_threads.JoinAll([this] { m_guiCaller->RunPending(); });
}

bool CUSBRefirmDlg::Create() { return OnInitDialog(); }

void CUSBRefirmDlg::SetRunStarter(RunStarter starter) { m_runStarter = std::move(starter); }

void CUSBRefirmDlg::StartThread(std::function<void()> work) { m_threads.Start(std::move(work)); }

bool CUSBRefirmDlg::HasWorkingThreads() { return m_threads.HasWorking(); }

void CUSBRefirmDlg::AdoptThread(std::thread thread) { m_threads.Adopt(std::move(thread)); }

void CUSBRefirmDlg::RequestQuit() {
    // Queued, so a worker can ask too; the quit then happens on the GUI thread.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, "quit", Qt::QueuedConnection);
    }
}

// The caller waits, so `work` may refer to its local variables; work given to PostToGuiThread
// outlives the call and must not.
void CUSBRefirmDlg::RunOnGuiThread(const std::function<void()>& work) { m_guiCaller->Run(work); }

void CUSBRefirmDlg::PostToGuiThread(std::function<void()> work) {
    m_guiCaller->Post(std::move(work));
}

void CUSBRefirmDlg::RunOnGuiThreadAfter(std::chrono::milliseconds delay,
                                        std::function<void()> work) {
    // With `this` as the context object, Qt drops the call if the window is destroyed first.
    QTimer::singleShot(delay, this, std::move(work));
}

QWidget* CUSBRefirmDlg::Control(int id) const { return m_controls.Control(id); }

// The order matters: m_result is cleared before a run can set it, the window is centred before it
// is shown so that it does not jump, and the run starts last, when everything it drives is ready.
bool CUSBRefirmDlg::OnInitDialog() {
    setWindowIcon(m_icon);
    std::int32_t guiLevel = 0;
    {
        CConfig config;
        m_result = 0;
        config.Load();  // a failed load leaves GUILEVEL at 0: the interactive run
        guiLevel = config.m_guiLevel;
    }
    CentreOnDesktopOnGuiThread();
    // At this level the window stays hidden, yet it is centred and its run is started all the
    // same.
    if (guiLevel != CConfig::kGuiLevelNoWindow) show();
    StartRun(guiLevel);
    return true;
}

void CUSBRefirmDlg::StartRun(std::int32_t guiLevel) {
    if (m_runStarter) m_runStarter(*this, guiLevel);
}

// Hiding the window does not reliably end the event loop, least of all when it was never shown, so
// the quit is asked for explicitly.
void CUSBRefirmDlg::accept() {
    QDialog::accept();  // hides this modeless window
    RequestQuit();
}

void CUSBRefirmDlg::OnDetail() {
    CDetailResult detail(nullptr, m_detailText);
    detail.DoModal();
    update();
}

// QDialog's own version would hide the window without asking for the quit, leaving the program
// running unseen.
void CUSBRefirmDlg::reject() {}

// Takes over only the paint events of the disabled status icon. If that control is missing or no
// label, `icon` is null and the first comparison already passes the event on, before `icon` is
// used.
bool CUSBRefirmDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* icon = qobject_cast<QLabel*>(Control(res::kIdStatusIcon));
    if (watched != icon || event->type() != QEvent::Paint || icon->isEnabled()) {
        return QDialog::eventFilter(watched, event);
    }
    // A disabled label would draw its picture greyed, and the error and
    // warning icons would look alike; the picture is drawn as it is instead.
    const QPixmap picture = icon->pixmap();
    if (!picture.isNull()) {
        QPainter painter(icon);
        icon->style()->drawItemPixmap(&painter, icon->contentsRect(), icon->alignment(), picture);
    }
    // Stops the label's own painting, which would otherwise draw the greyed picture over this one;
    // without a picture nothing is drawn.
    return true;
}

void CUSBRefirmDlg::closeEvent(QCloseEvent* event) {
    // Ignored in every case, so Qt never closes the window itself; accept() does the hiding.
    // isVisible() is also false while the window itself is hidden, so a close request then does
    // nothing.
    event->ignore();
    const QWidget* exitButton = Control(res::kIdOk);
    if (exitButton != nullptr && exitButton->isVisible() && exitButton->isEnabled()) accept();
}

void CUSBRefirmDlg::CentreOnDesktopOnGuiThread() {
    const QScreen* desktop = QGuiApplication::primaryScreen();
    if (desktop == nullptr) return;
    create();  // the frame is known once the native window exists
    // Both rectangles are in screen coordinates, and geometry() is the whole screen, including
    // space taken by panels.
    const ScreenPoint position =
        CentredPosition(ToScreenRect(frameGeometry()), ToScreenRect(desktop->geometry()));
    move(position.x, position.y);
}

// From a worker this returns once the window is hidden and the quit is queued; the event loop ends
// only afterwards.
void CUSBRefirmDlg::PerformExit() {
    RunOnGuiThread([this] { accept(); });
}

std::string CUSBRefirmDlg::FormatMessageText(const std::string& format,
                                             const std::string& argument) {
    // The leading :: picks the free function; without it this method would call itself endlessly.
    return ::FormatMessageText(format, argument);
}
