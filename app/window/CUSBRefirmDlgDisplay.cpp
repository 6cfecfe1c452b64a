// SPDX-License-Identifier: MIT
// The main window's control operations and its status icon. The runs call
// them from their own threads; each one does its work on the GUI thread and
// returns when it is done. The display operations made of them are
// MainWindowDisplay's.

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>

#include <algorithm>

#include "app/window/CUSBRefirmDlg.h"
#include "config/MessageFormat.h"
#include "platform/Wording.h"
#include "res/DialogTemplate.h"

namespace {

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
