// SPDX-License-Identifier: MIT
#include "res/FocusMarkStyle.h"

#include <QApplication>
#include <QPointer>
#include <QStyleOptionFocusRect>

namespace res {

// Lets the base style draw the control, then adds the focus frame on top, so the frame is not
// painted over. Only push buttons with both focus flags set get it; a button focused without
// State_KeyboardFocusChange looks as the base style drew it.
void FocusMarkStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    const bool keyboardFocus =
        (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    if (element != CE_PushButton || !keyboardFocus) return;
    QStyleOptionFocusRect focus;
    // Only the common QStyleOption part is copied, as option describes a button, not a focus
    // frame; the rectangle is then replaced.
    focus.QStyleOption::operator=(*option);
    focus.rect = subElementRect(SE_PushButtonFocusRect, option, widget);
    drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
}

QStyle* PushButtonStyle() {
    // QPointer turns null when the application deletes its child style, so a later call builds a
    // new one instead of returning a dangling pointer.
    static QPointer<FocusMarkStyle> style;
    if (style.isNull()) {
        style = new FocusMarkStyle();
        style->setParent(qApp);
    }
    return style.data();
}

}  // namespace res
