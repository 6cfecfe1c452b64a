// SPDX-License-Identifier: MIT
// The main window's display and control operations. The runs call them from
// their own threads; each one does its work on the GUI thread, in the order
// written, and returns when it is done.

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>

#include <algorithm>

#include "app/window/CUSBRefirmDlg.h"
#include "config/MessageFormat.h"
#include "platform/Locale.h"
#include "platform/Wording.h"
#include "res/DialogTemplate.h"

namespace {

const char* LayoutPrefix(CUSBRefirmDlg::StatusLayout layout) {
    return layout == CUSBRefirmDlg::LayoutBelowProgress ? "\n\n\n\n" : "\n\n";
}

// What the status icon shows, and what it says to assistive technology.
struct StatusIconLook {
    CUSBRefirmDlg::StatusIcon icon;
    QStyle::StandardPixmap picture;
    platform::Wording name;
};

constexpr StatusIconLook kStatusIconLooks[] = {
    {CUSBRefirmDlg::StatusIcon::Information,
     QStyle::SP_MessageBoxInformation,
     {"Information", "情報"}},
    {CUSBRefirmDlg::StatusIcon::Warning, QStyle::SP_MessageBoxWarning, {"Warning", "警告"}},
    {CUSBRefirmDlg::StatusIcon::Error, QStyle::SP_MessageBoxCritical, {"Error", "エラー"}},
};

const StatusIconLook& LookOf(CUSBRefirmDlg::StatusIcon icon) {
    for (const StatusIconLook& look : kStatusIconLooks) {
        if (look.icon == icon) return look;
    }
    return kStatusIconLooks[0];
}

void SetVisible(QWidget* control, bool visible) {
    if (control != nullptr) control->setVisible(visible);
}

void SetEnabled(QWidget* control, bool enabled) {
    if (control != nullptr) control->setEnabled(enabled);
}

void SetText(QWidget* control, const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(value);
    } else if (control != nullptr) {
        // Push buttons and every other control with a caption.
        control->setProperty("text", value);
    }
}

}  // namespace

void CUSBRefirmDlg::ClearStatus() {
    RunOnGuiThread([this] { ClearStatusOnGuiThread(); });
}

void CUSBRefirmDlg::ClearStatusOnGuiThread() {
    QWidget* icon = Control(res::kIdStatusIcon);
    QWidget* progress = Control(res::kIdProgress);
    QWidget* status = Control(res::kIdStatusText);
    SetVisible(icon, false);
    SetEnabled(icon, false);
    SetVisible(progress, false);
    SetEnabled(progress, false);
    SetEnabled(status, true);
    SetText(status, "");
    SetVisible(status, false);
    SetEnabled(status, false);
}

void CUSBRefirmDlg::ShowProgressDisplay() {
    RunOnGuiThread([this] {
        ClearStatusOnGuiThread();
        QWidget* icon = Control(res::kIdStatusIcon);
        SetEnabled(icon, true);
        SetVisible(icon, true);
        SetStatusIcon(StatusIcon::Information);
        QWidget* progress = Control(res::kIdProgress);
        SetEnabled(progress, true);
        SetVisible(progress, true);
    });
}

void CUSBRefirmDlg::ShowWarningIcon() {
    RunOnGuiThread([this] {
        SetVisible(Control(res::kIdStatusIcon), true);
        SetStatusIcon(StatusIcon::Warning);
    });
}

void CUSBRefirmDlg::ShowErrorIcon() {
    RunOnGuiThread([this] {
        SetVisible(Control(res::kIdStatusIcon), true);
        SetStatusIcon(StatusIcon::Error);
    });
}

void CUSBRefirmDlg::ShowStatusText(StatusLayout layout, const std::string& text) {
    RunOnGuiThread([&] { ShowStatusTextOnGuiThread(layout, text); });
}

void CUSBRefirmDlg::ShowStatusTextOnGuiThread(StatusLayout layout, const std::string& text) {
    QWidget* status = Control(res::kIdStatusText);
    SetEnabled(status, true);
    SetVisible(status, true);
    SetText(status, LayoutPrefix(layout) + text);
}

void CUSBRefirmDlg::ShowErrorStatus(StatusLayout layout, const std::string& text) {
    RunOnGuiThread([&] {
        ClearStatusOnGuiThread();
        // The icon stays disabled, as the cleared display left it.
        SetVisible(Control(res::kIdStatusIcon), true);
        SetStatusIcon(m_updatedCount == 0 ? StatusIcon::Error : StatusIcon::Warning);
        ShowStatusTextOnGuiThread(layout, text);
    });
}

void CUSBRefirmDlg::SetButtonCaptions() {
    // A Japanese system keeps the template's captions.
    if (platform::IsJapaneseSystem()) return;
    RunOnGuiThread([this] {
        const std::pair<int, const char*> captions[] = {{res::kIdOk, "Exit"},
                                                        {res::kIdDetail, "Detail"}};
        for (const auto& [id, caption] : captions) {
            QWidget* button = Control(id);
            SetEnabled(button, true);
            SetVisible(button, true);
            SetText(button, caption);
        }
    });
}

void CUSBRefirmDlg::SetUpdatedCount(std::int32_t count) {
    RunOnGuiThread([&] { m_updatedCount = count; });
}

void CUSBRefirmDlg::SetStatusIcon(StatusIcon icon) {
    auto* label = qobject_cast<QLabel*>(Control(res::kIdStatusIcon));
    if (label == nullptr) return;
    const StatusIconLook& look = LookOf(icon);
    const QIcon picture = style()->standardIcon(look.picture, nullptr, this);
    // Without a picture the control keeps what it showed.
    if (picture.isNull()) return;
    const int side = std::min({style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this),
                               label->width(), label->height()});
    label->setPixmap(picture.pixmap(side, side));
    label->setAccessibleName(QString::fromStdString(platform::InUserLanguage(look.name)));
    m_statusIcon = icon;
}

void CUSBRefirmDlg::ShowControl(int id, bool show) {
    RunOnGuiThread([&] { SetVisible(Control(id), show); });
}

void CUSBRefirmDlg::EnableControl(int id, bool enable) {
    RunOnGuiThread([&] { SetEnabled(Control(id), enable); });
}

void CUSBRefirmDlg::SetControlText(int id, const std::string& text) {
    RunOnGuiThread([&] { SetText(Control(id), text); });
}

void CUSBRefirmDlg::MoveControl(int id, int x, int y, int width, int height) {
    RunOnGuiThread([&] {
        if (QWidget* control = Control(id)) control->setGeometry(x, y, width, height);
    });
}

void CUSBRefirmDlg::FocusControl(int id) {
    RunOnGuiThread([&] {
        if (QWidget* control = Control(id)) control->setFocus(Qt::OtherFocusReason);
    });
}

void CUSBRefirmDlg::SetCaption(const std::string& caption) {
    RunOnGuiThread([&] { setWindowTitle(QString::fromStdString(caption)); });
}

void CUSBRefirmDlg::SetProgressRange(std::int32_t lower, std::int32_t upper) {
    RunOnGuiThread([&] {
        if (auto* bar = qobject_cast<QProgressBar*>(Control(res::kIdProgress))) {
            bar->setRange(lower, upper);
        }
    });
}

void CUSBRefirmDlg::SetProgressPosition(std::int32_t position) {
    RunOnGuiThread([&] {
        if (auto* bar = qobject_cast<QProgressBar*>(Control(res::kIdProgress))) {
            bar->setValue(position);
        }
    });
}

void CUSBRefirmDlg::ShowMainWindow(bool show) {
    RunOnGuiThread([&] { setVisible(show); });
}

void CUSBRefirmDlg::SetWindowRect(int x, int y, int width, int height) {
    RunOnGuiThread([&] {
        // The size given includes the frame; the dialog's own size does not.
        create();  // the frame is known once the native window exists
        const QSize frame = frameGeometry().size() - size();
        setFixedSize(std::max(0, width - frame.width()), std::max(0, height - frame.height()));
        move(x, y);
    });
}

void CUSBRefirmDlg::CentreOnDesktop() {
    RunOnGuiThread([this] { CentreOnDesktopOnGuiThread(); });
}

std::string CUSBRefirmDlg::FormatVersionText(std::uint16_t version) {
    return ::FormatVersionText(version);
}
