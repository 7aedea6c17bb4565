#pragma once

#include <QColor>
#include <QIcon>

// The window's pictures, drawn at 16 x 16 logical pixels with a transparent
// background, at every usual screen scale (1, 1.5, 2, 3), so they stay sharp.
namespace pictures {

enum class Shape { Plus, Minus, Floppy };

QPixmap commandPicture(Shape shape, const QColor& colour, qreal scale = 1);
// Blue normally, red while the mouse is over the button.
QIcon commandIcon(Shape shape);
QIcon browserIcon();
QIcon copyIcon();
// A page of lines: the earlier versions of an entry.
QIcon historyIcon();
// An eye: the password shown (open) or hidden again (struck through).
QIcon eyeIcon(bool struck);
// A die: a new password made by chance.
QIcon dieIcon();
// "»": a tool bar's or the menu bar's items that do not fit, pointing along the bar.
QIcon moreIcon(Qt::Orientation along);
// Drawn when the window asks for a size, not before.
QIcon applicationIcon();

} // namespace pictures
