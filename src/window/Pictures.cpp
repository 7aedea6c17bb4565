/*
 * Draws the window's small icons in code. Most icons wrap a drawing lambda in DrawnIcon, an icon
 * engine that maps any requested rectangle onto a 16 x 16 coordinate space before calling the
 * lambda, so each lambda draws in fixed 16-unit coordinates. commandPicture fills a command shape
 * into a pixmap whose device pixel ratio is the scale. commandIcon renders that picture at scale 4
 * and draws it back into the 16-unit square, choosing its colour from the icon mode.
 * applicationIcon instead uses DrawingIcon, which loads a resource image on its first paint and
 * then delegates to it.
 */
#include "window/Pictures.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <memory>

namespace pictures {

namespace {

// The colour of a command picture in normal mode; the next colour is used in Active mode.
const QColor blue(0x1f, 0x4e, 0xc8);
const QColor red(0xd0, 0x20, 0x20);

// The pixmap is 16 logical pixels square. Scale 1.5, for example, gives 24 x 24 device pixels with
// ratio 1.5, so painting in 16-unit coordinates fills it exactly.
QPixmap canvas(qreal scale) {
    QPixmap pm(qRound(16 * scale), qRound(16 * scale));
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    return pm;
}

// Draws the picture at whatever size and scale it is asked for, as an SVG
// icon would, so it stays sharp on every screen.
class DrawnIcon : public QIconEngine {
public:
    using Draw = std::function<void(QPainter&, QIcon::Mode)>;
    // The drawing function decides everything about the picture. The engine only sets up the
    // coordinate space.
    explicit DrawnIcon(Draw draw) : m_draw(std::move(draw)) {}
    // A clone copies the drawing function together with the values its lambda captured.
    QIconEngine* clone() const override { return new DrawnIcon(m_draw); }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // save and restore keep the antialiasing hint and the transform from leaking into the
        // caller's painter.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        // A 32 x 24 rectangle, for example, scales by 2 horizontally and 1.5 vertically.
        // Non-square requests stretch the drawing.
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        m_draw(*painter, mode);
        painter->restore();
    }
    // Qt asks for a pixmap of an exact device size. It is painted through paint() over a
    // transparent fill, so both routes draw the same picture.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

private:
    Draw m_draw;
};

// QIcon takes ownership of the engine and deletes it.
QIcon drawnIcon(DrawnIcon::Draw draw) { return QIcon(new DrawnIcon(std::move(draw))); }

} // namespace

// The pen is off, so every shape is a plain fill in the given colour. The pixmap's device pixel
// ratio keeps the painter's logical space at 16 x 16 whatever the scale.
QPixmap commandPicture(Shape shape, const QColor& colour, qreal scale) {
    QPixmap pm = canvas(scale);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    switch (shape) {
    // Two 3-unit bars, each centred on 8 (6.5 + 1.5), cross to form the plus.
    case Shape::Plus:
        p.drawRoundedRect(QRectF(6.5, 2, 3, 12), 1, 1);
        p.drawRoundedRect(QRectF(2, 6.5, 12, 3), 1, 1);
        break;
    // The minus is the plus's horizontal bar alone.
    case Shape::Minus: p.drawRoundedRect(QRectF(2, 6.5, 12, 3), 1, 1); break;
    // The body's top-right corner is cut diagonally from (12.5, 1.5) to (14.5, 3.5).
    case Shape::Floppy: {
        QPainterPath body;
        body.moveTo(1.5, 1.5);
        body.lineTo(12.5, 1.5);
        body.lineTo(14.5, 3.5);
        body.lineTo(14.5, 14.5);
        body.lineTo(1.5, 14.5);
        body.closeSubpath();
        p.drawPath(body);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2.5, 8, 5)); // the white label
        // The shutter uses a darker shade of the same colour, so it follows the normal and hover
        // colours.
        p.setBrush(colour.darker(140));
        p.drawRect(QRectF(4.5, 10, 7, 4.5)); // the shutter
        break;
    }
    }
    return pm;
}

QIcon commandIcon(Shape shape) {
    return drawnIcon([shape](QPainter& p, QIcon::Mode mode) {
        // The picture is rendered at scale 4 (64 x 64 device pixels), and the whole 64-pixel
        // source maps onto the 16-unit target. The Active mode picks red, and every other mode
        // picks blue. The pixmap is made anew on each paint.
        p.drawPixmap(QRectF(0, 0, 16, 16), commandPicture(shape, mode == QIcon::Active ? red : blue, 4),
                     QRectF(0, 0, 64, 64));
    });
}

QIcon browserIcon() {
    return drawnIcon([](QPainter& p, QIcon::Mode) {
        // A globe: an outer circle, a narrow ellipse as the meridian, and three horizontal lines
        // for the equator and two latitudes.
        p.setPen(QPen(QColor(0x1f, 0x6e, 0xb8), 1.2));
        p.setBrush(QColor(0xcf, 0xe6, 0xfa));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(3, 4.5), QPointF(13, 4.5));
        p.drawLine(QPointF(3, 11.5), QPointF(13, 11.5));
    });
}

QIcon copyIcon() {
    return drawnIcon([](QPainter& p, QIcon::Mode) {
        // Antialiasing, which DrawnIcon::paint turns on, is turned off here, so the page outlines
        // and lines are drawn aliased.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(Qt::white);
        // The back page, then the front page overlapping it down and to the right.
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.drawRect(QRectF(6.5, 5.5, 8, 10));
        p.setPen(QColor(0x80, 0x80, 0x80));
        // y takes the values 8, 10 and 12, giving three text lines on the front page at 8.5, 10.5
        // and 12.5.
        for (int y = 8; y <= 12; y += 2)
            p.drawLine(QPointF(8.5, y + 0.5), QPointF(12.5, y + 0.5));
    });
}

QIcon historyIcon() {
    return drawnIcon([](QPainter& p, QIcon::Mode) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        // y takes the values 4, 6, 8 and 10, giving four lines on the page.
        for (int y = 4; y <= 11; y += 2)
            p.drawLine(QPointF(4.5, y + 0.5), QPointF(11.5, y + 0.5));
    });
}

QIcon eyeIcon(bool struck) {
    return drawnIcon([struck](QPainter& p, QIcon::Mode) {
        // Two quadratic curves between (1, 8) and (15, 8), one bowing up and one bowing down, form
        // the closed outline of the lids.
        QPainterPath lids;
        lids.moveTo(1, 8);
        lids.quadTo(8, 1, 15, 8);
        lids.quadTo(8, 15, 1, 8);
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
        p.setBrush(Qt::white);
        p.drawPath(lids);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x4e, 0xc8));
        p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
        // The stroke runs from the bottom left to the top right, over the pupil.
        if (struck) {
            p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.6));
            p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
        }
    });
}

QIcon dieIcon() {
    return drawnIcon([](QPainter& p, QIcon::Mode) {
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x4e, 0xc8));
        // Five pips: four corners and the centre.
        for (const QPointF pip : {QPointF(5, 5), QPointF(8, 8), QPointF(11, 11), QPointF(11, 5), QPointF(5, 11)})
            p.drawEllipse(pip, 1.4, 1.4);
    });
}

namespace {

// The launcher's drawing, read and drawn only when a size of it is wanted:
// a start that shows no icon (or shows it later) pays nothing for it, nor
// for Qt's SVG library, which comes with the icon engine Qt then loads.
class DrawingIcon : public QIconEngine {
public:
    // Nothing is loaded here. The file is read on the first paint.
    explicit DrawingIcon(QString file) : m_file(std::move(file)) {}
    // A clone copies only the file name, so it loads the image again on its own first paint.
    QIconEngine* clone() const override { return new DrawingIcon(m_file); }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The first paint loads the image. Later paints reuse m_drawing.
        if (m_drawing.isNull())
            m_drawing = QIcon(m_file);
        // The loaded icon chooses how to fit its image and centres it within the rectangle.
        m_drawing.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // Pixmap requests go through paint(), so they also trigger the deferred load.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

private:
    QString m_file;
    QIcon m_drawing;
};

} // namespace

QIcon moreIcon(Qt::Orientation along) {
    // The chevrons are drawn pointing right, along +x.
    return drawnIcon([along](QPainter& p, QIcon::Mode mode) {
        if (along == Qt::Vertical) // pointing down: the same drawing turned a quarter
            p.setTransform(QTransform(0, 1, 1, 0, 0, 0), true);
        // The stroke turns light grey in Disabled mode and is dark grey otherwise. Round caps and
        // joins soften the chevron tips.
        p.setPen(QPen(mode == QIcon::Disabled ? QColor(0xa0, 0xa0, 0xa0) : QColor(0x40, 0x40, 0x40), 1.4, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        // Two chevrons, starting at x 4 and x 8.5. Each one runs 3.5 units right to its tip at y
        // 8, spanning y 4.5 to 11.5.
        for (const qreal x : {4.0, 8.5}) {
            const QPointF chevron[] = {{x, 4.5}, {x + 3.5, 8}, {x, 11.5}};
            p.drawPolyline(chevron, 3);
        }
    });
}

// The icon defers loading, so creating it costs only a file name.
QIcon applicationIcon() {
    // The same drawing as the desktop's launcher icon, at every size the window asks for.
    return QIcon(new DrawingIcon(QStringLiteral(":/icons/de.velmora.lieferanten.svg")));
}

} // namespace pictures
