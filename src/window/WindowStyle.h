#pragma once

#include <QProxyStyle>

// The window's look without style sheets, which cost every widget below them
// a slow polish and paint at start: the tool bar's spacing, separators and
// edge line, "*" for a hidden password, and the tool bars' extension arrows
// drawn here rather than read through Qt's image plugins.
class WindowStyle : public QProxyStyle {
public:
    // Over the style of that name (the platform's, or the one given with -style).
    explicit WindowStyle(const QString& base) : QProxyStyle(base) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Makes it the application's style, once; before the first window is made.
void useWindowStyle();
