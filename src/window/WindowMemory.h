#pragma once

#include <QList>
#include <QRect>
#include <optional>

class QScreen;

// Where the user left the window: its size and place on the desktop and the
// grid's column widths, kept per user (never in the settings file the team
// shares). Nothing is kept before the first close, so a first start shows
// the window as laid out.
struct WindowPlace {
    QRect geometry; // the window's inside, as when it was not maximized
    bool maximized = false;
    QList<int> columnWidths;
};

std::optional<WindowPlace> rememberedWindowPlace();
void rememberWindowPlace(const WindowPlace& place);

// The outer rectangle moved and shrunk so that it lies on the available part
// of the screen it was on, or of the primary screen when that screen is gone.
QRect placedOnAScreen(const QRect& frame);
