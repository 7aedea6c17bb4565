/*
 * Turns a secret fetched through m_secret into the current one-time code and shows it with the
 * seconds left, refreshing once a second. The secret and the derived key are wiped after each use.
 */
#include "window/OneTimeCodeDisplay.h"

#include <QApplication>
#include <QDateTime>

#include "crypto/Secrets.h"
#include "passwords/OneTimeCode.h"

namespace {

// Two halves are easier to read off and type: "123 456", "1234 5678".
QString grouped(const QString& code) { return code.left(code.size() / 2) + u' ' + code.mid(code.size() / 2); }

} // namespace

OneTimeCodeDisplay::OneTimeCodeDisplay(QWidget* parent)
    : QLabel(parent), m_now([] { return QDateTime::currentSecsSinceEpoch(); }) {
    setTextFormat(Qt::PlainText);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &OneTimeCodeDisplay::refresh);
    m_tick.start();
}

void OneTimeCodeDisplay::setSecretSource(std::function<QString()> secret) {
    m_secret = std::move(secret);
    // Takes effect at once rather than at the next tick.
    refresh();
}

void OneTimeCodeDisplay::setClock(std::function<qint64()> now) {
    m_now = std::move(now);
    refresh();
}

QString OneTimeCodeDisplay::currentCode(QString* why) const {
    QString secret = m_secret ? m_secret() : QString();
    auto setup = passwords::readOneTimeSecret(secret, why);
    engine::wipeSecret(secret);
    // A missing or unreadable secret gives an empty code, and the reader fills `why`.
    if (!setup)
        return {};
    const QString code = passwords::oneTimeCode(*setup, m_now());
    engine::wipeSecret(setup->key);
    return code;
}

void OneTimeCodeDisplay::showRed(bool red) {
    QPalette colours = QApplication::palette(this);
    if (red)
        colours.setColor(QPalette::WindowText, QColor(0xa0, 0x00, 0x00));
    setPalette(colours);
}

void OneTimeCodeDisplay::refresh() {
    if (!isEnabled())
        return; // the table lacks the field: the window's explanation stays
    QString secret = m_secret ? m_secret() : QString();
    // Whitespace alone counts as no secret and shows blank text, not red; any other unreadable
    // secret shows "ungültig" in red.
    const bool none = secret.trimmed().isEmpty();
    QString why;
    auto setup = passwords::readOneTimeSecret(secret, &why);
    engine::wipeSecret(secret);
    if (!setup) {
        setText(none ? QString() : QStringLiteral("ungültig"));
        // The reason may quote a colleague's text: never read as rich text.
        setToolTip(none ? QStringLiteral("Für diesen Eintrag ist kein Einmalcode hinterlegt")
                        : QStringLiteral("<p>%1</p>").arg(why.toHtmlEscaped()));
        showRed(!none);
        return;
    }
    const qint64 now = m_now();
    // The code and the seconds left come from the same instant, so the two always agree.
    const int left = passwords::secondsLeft(*setup, now);
    // Example: code 123456 with 17 s left shows "123 456 · 17 s".
    setText(QStringLiteral("%1 · %2 s").arg(grouped(passwords::oneTimeCode(*setup, now))).arg(left));
    engine::wipeSecret(setup->key);
    setToolTip(QStringLiteral("Der aktuelle Einmalcode, noch %1 Sekunden gültig (Strg+T kopiert ihn)").arg(left));
    // The last seconds: better wait for the next code than type one that runs out.
    showRed(left <= 5);
}
