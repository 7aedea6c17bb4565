#include "window/WindowMemory.h"

#include "settings/UserPreferences.h"
#include <QGuiApplication>
#include <QScreen>

namespace {

const QString geometryKey = QStringLiteral("Fenster/Geometrie");
const QString maximizedKey = QStringLiteral("Fenster/Maximiert");
const QString columnsKey = QStringLiteral("Fenster/Spaltenbreiten");

} // namespace

std::optional<WindowPlace> rememberedWindowPlace() {
    const auto settings = settings::userPreferences();
    const QRect geometry = settings->value(geometryKey).toRect();
    if (!geometry.isValid() || geometry.width() < 100 || geometry.height() < 100)
        return std::nullopt;
    WindowPlace place;
    place.geometry = geometry;
    place.maximized = settings->value(maximizedKey, false).toBool();
    for (const QVariant& width : settings->value(columnsKey).toList()) {
        bool number = false;
        const int w = width.toInt(&number);
        place.columnWidths.append(number && w >= 8 && w <= 4000 ? w : -1);
    }
    return place;
}

void rememberWindowPlace(const WindowPlace& place) {
    const auto settings = settings::userPreferences();
    settings->setValue(geometryKey, place.geometry);
    settings->setValue(maximizedKey, place.maximized);
    QVariantList widths;
    for (int w : place.columnWidths)
        widths.append(w);
    settings->setValue(columnsKey, widths);
}

QRect placedOnAScreen(const QRect& frame) {
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return frame;
    const QRect available = screen->availableGeometry();
    QRect placed(frame.topLeft(), frame.size().boundedTo(available.size()));
    placed.moveLeft(std::clamp(placed.left(), available.left(), available.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), available.top(), available.bottom() + 1 - placed.height()));
    return placed;
}
