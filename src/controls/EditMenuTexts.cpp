/*
 * Picks a menu text by the action's position in a table. It returns Qt's QLineEdit translation, or
 * the German text when the lookup gives back the source string unchanged.
 */
#include "controls/EditMenuTexts.h"

#include <QCoreApplication>

namespace controls {

QString editMenuText(EditAction action) {
    struct Text {
        const char* qt;
        const char* german;
    };
    static const Text texts[] = {{"&Undo", "&Rückgängig"}, {"Cu&t", "&Ausschneiden"},
                                 {"&Copy", "&Kopieren"},   {"&Paste", "&Einfügen"},
                                 {"Delete", "Löschen"},    {"Select All", "Alles auswählen"}};
    const Text& t = texts[int(action)];
    const QString translated = QCoreApplication::translate("QLineEdit", t.qt);
    return translated == QLatin1String(t.qt) ? QString::fromUtf8(t.german) : translated;
}

} // namespace controls
