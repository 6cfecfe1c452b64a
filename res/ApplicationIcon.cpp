// SPDX-License-Identifier: MIT
// The application icon (icon resource 128): a printer with a green download
// arrow, drawn at the sizes window systems ask for.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "res/DialogBuilder.h"

namespace res {
namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Draws the picture on a 64 x 64 grid.
void DrawIcon(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Paper going into the printer.
    painter.setPen(QPen(QColor(90, 90, 90), 2));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(16, 4, 32, 22));
    // Printer body and output slot.
    painter.setBrush(QColor(70, 90, 120));
    painter.drawRoundedRect(QRectF(4, 20, 56, 28), 6, 6);
    painter.setBrush(QColor(40, 50, 65));
    painter.drawRect(QRectF(14, 40, 36, 6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 230, 120));
    painter.drawEllipse(QRectF(10, 26, 6, 6));
    // Green badge with a down arrow: new firmware going in.
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(30, 150, 60));
    painter.drawEllipse(QRectF(34, 32, 29, 29));
    QPainterPath arrow;
    arrow.moveTo(45, 37);
    arrow.lineTo(52, 37);
    arrow.lineTo(52, 46);
    arrow.lineTo(57, 46);
    arrow.lineTo(48.5, 56);
    arrow.lineTo(40, 46);
    arrow.lineTo(45, 46);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(arrow);
}

}  // namespace

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : kIconSizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(size / 64.0, size / 64.0);
        DrawIcon(painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace res
