#pragma once

#include <QLabel>
#include <QTimer>
#include <functional>

// The current one-time code of the shown entry and the seconds it still
// holds, as "123 456 · 17 s", renewed each second. The secret is read from
// `secret` each time, so an entry changed or being typed shows its own code.
class OneTimeCodeDisplay : public QLabel {
    Q_OBJECT
public:
    explicit OneTimeCodeDisplay(QWidget* parent = nullptr);

    void setSecretSource(std::function<QString()> secret);
    // Seconds since 1970 (UTC); tests give a fixed time.
    void setClock(std::function<qint64()> now);

    // The code that holds now; empty when the entry has no secret or one that
    // cannot be read (then `why` says which).
    QString currentCode(QString* why = nullptr) const;

public slots:
    void refresh();

private:
    void showRed(bool red);
    std::function<QString()> m_secret;
    std::function<qint64()> m_now;
    QTimer m_tick;
};
