#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// Types a log-in into another program's window through the X server's XTEST
// extension, as if from the keyboard: the user name, Tab, the password,
// Enter. Nothing passes through the clipboard. A character the keyboard
// layout lacks is typed through a spare key given that character for the
// moment. Not possible under Wayland or without XTEST: unavailableReason()
// then says why, in German.
class LoginTyping {
public:
    // `display`: the X display to use; empty: $DISPLAY.
    explicit LoginTyping(const QByteArray& display = {});
    ~LoginTyping();
    LoginTyping(const LoginTyping&) = delete;
    LoginTyping& operator=(const LoginTyping&) = delete;

    QString unavailableReason() const { return m_unavailable; }

    struct Window {
        unsigned long id = 0;
        QString title;
    };
    // The window that has the keyboard now (the window manager's active one, or the X focus).
    std::optional<Window> activeWindow() const;
    // Makes `target` the active window and types into it; false when it is gone.
    bool typeLogin(const Window& target, const QString& user, const QString& password);

private:
    struct X;
    std::unique_ptr<X> m_x;
    QString m_unavailable;
};

// Whether a window's title names the entry: its company (without a legal form or a remark in brackets at the
// end) or its address's host (without "www."), any case.
bool titleNamesEntry(const QString& title, const QString& firma, const QString& address);
