/*
 * Draws the frame itself: a rectangle whose top edge lies lineTop pixels down, then a strip in the
 * background colour over that edge, holding the title.
 */
#include "window/CaptionedFrame.h"

#include <QPainter>

namespace {

// Where the line runs, and where the caption starts, from the frame's top left.
constexpr int lineTop = 6;
constexpr int captionLeft = 8;
constexpr int captionPadding = 4;

} // namespace

void CaptionedFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, lineTop, -1, -1));
    const QFontMetrics metrics = fontMetrics();
    // The strip is as high as the font and as wide as the title plus padding on each side, so a 60
    // px title gives a 68 px strip.
    const QRect caption(captionLeft, -1, metrics.horizontalAdvance(title()) + 2 * captionPadding, metrics.height());
    p.fillRect(caption, palette().color(backgroundRole()));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(caption.adjusted(captionPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
               title());
}
