#include "window/WindowStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <QToolBar>

#include "window/Pictures.h"

int WindowStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    // Buttons side by side, 8 px between the groups.
    case PM_ToolBarFrameWidth:
    case PM_ToolBarItemMargin:
    case PM_ToolBarItemSpacing: return 0;
    case PM_ToolBarSeparatorExtent: return 8;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int WindowStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const {
    if (hint == SH_LineEdit_PasswordCharacter)
        return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void WindowStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    if (element == PE_PanelToolBar)
        return; // the tool bar draws only its edge line
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void WindowStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element == CE_ToolBar) {
        // One line below the buttons, where the list and the fields begin.
        painter->save();
        painter->setPen(option->palette.color(QPalette::Mid));
        const QRect r = option->rect;
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        painter->restore();
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QIcon WindowStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    if (icon == SP_ToolBarHorizontalExtensionButton)
        return pictures::moreIcon(Qt::Horizontal);
    if (icon == SP_ToolBarVerticalExtensionButton)
        return pictures::moreIcon(Qt::Vertical);
    return QProxyStyle::standardIcon(icon, option, widget);
}

void useWindowStyle() {
    if (!dynamic_cast<WindowStyle*>(QApplication::style()))
        QApplication::setStyle(new WindowStyle(QApplication::style()->name())); // the application owns it
}
