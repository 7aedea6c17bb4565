#include "app/DatabasePassword.h"

#include "crypto/Secrets.h"
#include "datamodule/TData.h"
#include "desktop/MessageBox.h"

using namespace controls;

std::optional<QString> askDatabasePassword(const QString& file, int attempt) {
    BoxRequest r;
    r.title = applicationTitle();
    r.type = BoxType::Plain;
    r.asksPassword = true;
    const int left = TData::passwordAttempts - attempt + 1;
    r.text = (attempt > 1 ? QStringLiteral("Das Kennwort ist falsch. Noch %1 %2.\n\n")
                                .arg(left)
                                .arg(left == 1 ? QStringLiteral("Versuch") : QStringLiteral("Versuche"))
                          : QString()) +
             QStringLiteral("Kennwort für die Datenbank %1").arg(file);
    r.buttons = {BoxButton::Ok, BoxButton::Cancel};
    r.defaultButton = BoxButton::Ok;
    r.escapeButton = BoxButton::Cancel;
    BoxAnswer answer = MessageBoxes::ask(r);
    if (answer.button != BoxButton::Ok) {
        engine::wipeSecret(answer.text);
        return std::nullopt;
    }
    return std::move(answer.text);
}
