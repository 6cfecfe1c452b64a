// SPDX-License-Identifier: MIT
#pragma once
// Push buttons that show where the keyboard focus is. Fusion, Qt's own style,
// draws a focused push button just like the default button, so the focus on a
// dialog's OK button is invisible; this style draws the style's focus frame
// inside a button that has the focus from the keyboard, as Windows draws its
// dotted rectangle.

#include <QProxyStyle>

namespace res {

class FocusMarkStyle final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

// The one instance the dialogs' push buttons share, owned by the application.
QStyle* PushButtonStyle();

}  // namespace res
