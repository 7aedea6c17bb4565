// A stand-in for a browser's log-in page, for the typing test: a window with
// the title given, a user name and a password field. It says BEREIT once it
// has the keyboard, and prints what it received (hex of UTF-8) when Enter
// is pressed in the password field.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(argc > 1 ? argv[1] : "Anmeldung"));
    auto* layout = new QVBoxLayout(&window);
    auto* user = new QLineEdit;
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(user);
    layout->addWidget(password);
    QObject::connect(password, &QLineEdit::returnPressed, [&] {
        std::printf("%s %s\n", user->text().toUtf8().toHex().constData(),
                    password->text().toUtf8().toHex().constData());
        std::fflush(stdout);
        app.quit();
    });
    window.show();
    window.activateWindow();
    user->setFocus();
    QTimer::singleShot(300, [&] {
        std::printf("BEREIT\n");
        std::fflush(stdout);
    });
    return app.exec();
}
