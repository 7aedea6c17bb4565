/*
 * Asks for a database password in a masked message box: once per attempt for an existing password,
 * or in a loop for a new own one. Each typed password that is not handed back is wiped before it
 * is dropped. Each refusal becomes the first paragraph of the next question.
 */
#include "app/DatabasePassword.h"

#include "crypto/Secrets.h"
#include "desktop/MessageBox.h"
#include "passwords/PasswordStrength.h"

using namespace controls;

namespace {

std::optional<QString> askMasked(const QString& text) {
    BoxRequest r;
    r.title = applicationTitle();
    r.type = BoxType::Plain;
    r.asksPassword = true;
    r.text = text;
    r.buttons = {BoxButton::Ok, BoxButton::Cancel};
    r.defaultButton = BoxButton::Ok;
    r.escapeButton = BoxButton::Cancel;
    BoxAnswer answer = MessageBoxes::ask(r);
    // Any answer but Ok counts as cancel, Escape included, since it maps to Cancel; the typed text
    // is wiped before it is dropped.
    if (answer.button != BoxButton::Ok) {
        engine::wipeSecret(answer.text);
        return std::nullopt;
    }
    return std::move(answer.text);
}

// A new own password: typed twice, not easy to guess; what was wrong stands above the next question.
std::optional<QString> askNewOwnPassword(const QString& where) {
    QString problem;
    // Repeats until a non-empty, not-weak password is typed the same way twice, or either question
    // is cancelled.
    for (;;) {
        std::optional<QString> first = askMasked(
            problem +
            QStringLiteral("Die Lieferanten %1 haben für jeden Kollegen einen eigenen Schlüssel; Sie haben noch "
                           "keinen.\n\nWählen Sie Ihr eigenes Kennwort. Damit bitten Sie um Zugang; ein Kollege, der "
                           "schon Zugang hat, gibt Sie frei.")
                .arg(where));
        if (!first)
            return std::nullopt;
        // An empty entry is refused without wiping, as it holds nothing.
        if (first->isEmpty()) {
            problem = QStringLiteral("Ein leeres Kennwort schützt nichts.\n\n");
            continue;
        }
        // An empty reason means the password is acceptable; otherwise the reason heads the next
        // question.
        if (const QString weak = passwords::weakPasswordReason(*first, passwords::passwordContext(where));
            !weak.isEmpty()) {
            engine::wipeSecret(*first);
            problem = weak + QStringLiteral("\n\n");
            continue;
        }
        std::optional<QString> again = askMasked(QStringLiteral("Ihr neues Kennwort noch einmal"));
        if (!again) {
            engine::wipeSecret(*first);
            return std::nullopt;
        }
        // The repeat is wiped at once, whether or not it matches, so only the first entry can be
        // returned.
        const bool same = *again == *first;
        engine::wipeSecret(*again);
        if (same)
            return first;
        engine::wipeSecret(*first);
        problem = QStringLiteral("Die beiden Eingaben sind verschieden.\n\n");
    }
}

} // namespace

std::optional<QString> askDatabasePassword(const QString& where, int attempt, PasswordKind kind) {
    if (kind == PasswordKind::NewOwn)
        return askNewOwnPassword(where);
    // If passwordAttempts were 3, attempt 2 would leave 2 tries and attempt 3 would leave 1, which
    // takes the singular "Versuch".
    const int left = TData::passwordAttempts - attempt + 1;
    const QString wrong = kind == PasswordKind::Own ? QStringLiteral("Ihr eigenes Kennwort ist falsch")
                                                    : QStringLiteral("Das Kennwort ist falsch");
    // The first attempt gets no wrong-password line; later attempts start with it.
    return askMasked((attempt > 1 ? QStringLiteral("%1. Noch %2 %3.\n\n")
                                        .arg(wrong)
                                        .arg(left)
                                        .arg(left == 1 ? QStringLiteral("Versuch") : QStringLiteral("Versuche"))
                                  : QString()) +
                     (kind == PasswordKind::Own
                          ? QStringLiteral("Ihr eigenes Kennwort für die Lieferanten %1 (nicht das Firmenkennwort)")
                          : QStringLiteral("Kennwort für die Datenbank %1"))
                         .arg(where));
}
