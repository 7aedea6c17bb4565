#include <QDir>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include "desktop/LoginTyping.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Typing a log-in into another program's window through XTEST, on an X server of the test's own (Xvfb) with a
// window of the test's own that records what it received.
class TestLoginTyping : public QObject {
    Q_OBJECT

    QProcess m_server;
    QByteArray m_display;

    // The stand-in log-in page, started with the keyboard on its user name field.
    std::unique_ptr<QProcess> startTarget(const QString& title) {
        auto target = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        target->setProcessEnvironment(env);
        target->start(QStringLiteral(LOGIN_TARGET), {title});
        while (!target->canReadLine() && target->state() != QProcess::NotRunning)
            target->waitForReadyRead(100);
        return target->readLine().trimmed() == "BEREIT" ? std::move(target) : nullptr;
    }

    // An X server of the test's own, on a display number nobody else uses: parallel tests and the CI's
    // virtual screens keep theirs.
    static bool startServer(QProcess& server, QByteArray& display, const QStringList& options) {
        for (int n = 40 + int(QCoreApplication::applicationPid() % 200); n < 400; ++n)
            if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
                !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
                display = ':' + QByteArray::number(n);
                break;
            }
        server.start(QStringLiteral("Xvfb"),
                     QStringList{QString::fromLatin1(display), QStringLiteral("-screen"), QStringLiteral("0"),
                                 QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")} +
                         options);
        if (!server.waitForStarted())
            return false;
        for (int waited = 0; waited < 10000; waited += 50) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X") + display.mid(1)))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

private slots:
    void initTestCase() { QVERIFY(startServer(m_server, m_display, {})); }
    void cleanupTestCase() {
        m_server.terminate();
        m_server.waitForFinished();
    }

    // The log-in arrives as typed: user name, Tab, password, Enter; characters the US layout lacks included.
    void theLoginArrivesAsTyped_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "einkauf"
                               << "Blau!Wal72";
        QTest::newRow("symbols on shifted keys") << "ein.kauf@alpha-büro.de"
                                                 << "\"{}[]<>|~^`$%&*()_+=?;:,'/\\";
        QTest::newRow("umlauts and beyond Latin-1") << "Jürgen.Müller"
                                                    << "Pä§ß€w0rd–Größe½Ωł";
        QTest::newRow("blanks") << "Anna Schmidt"
                                << " zwei  Leerzeichen ";
    }
    void theLoginArrivesAsTyped() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        auto target = startTarget(QStringLiteral("Anmelden – Alpha Bürobedarf"));
        QVERIFY(target);
        LoginTyping typing(m_display);
        QCOMPARE(typing.unavailableReason(), QString());
        const auto window = typing.activeWindow();
        QVERIFY(window);
        QCOMPARE(window->title, QStringLiteral("Anmelden – Alpha Bürobedarf"));
        QVERIFY(typing.typeLogin(*window, user, password));
        QVERIFY(target->waitForFinished(5000));
        const QList<QByteArray> got = target->readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(got.size(), 2);
        QCOMPARE(QString::fromUtf8(QByteArray::fromHex(got[0])), user);
        QCOMPARE(QString::fromUtf8(QByteArray::fromHex(got[1])), password);
    }

    // Older toolkits name their window in Latin-1 or in compound text, not in UTF-8; the keyboard may sit in a
    // part of that window. The title is read all the same.
    void titlesInEveryEncoding_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("Latin-1") << "Alpha Bürobedarf - Anmeldung";
        QTest::newRow("compound text") << "Kundenportal – Anmeldung – Größe ½ Ω";
        QTest::newRow("ASCII") << "alpha.example.com/login";
    }
    void titlesInEveryEncoding() {
        QFETCH(QString, title);
        // A busy machine may turn a connection away for a moment; the window's title is what is tested here.
        Display* d = nullptr;
        for (int waited = 0; !d && waited < 5000; waited += 50)
            if (!(d = XOpenDisplay(m_display.constData())))
                QThread::msleep(50);
        QVERIFY(d);
        const ::Window top = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
        const ::Window part = XCreateSimpleWindow(d, top, 10, 10, 50, 20, 0, 0, 0);
        QByteArray utf8 = title.toUtf8();
        XTextProperty name{};
        char* list[] = {utf8.data()};
        QCOMPARE(Xutf8TextListToTextProperty(d, list, 1, XStdICCTextStyle, &name), Success);
        QCOMPARE(name.encoding, title.contains(u'Ω') ? XInternAtom(d, "COMPOUND_TEXT", False) : XA_STRING);
        XSetWMName(d, top, &name);
        XFree(name.value);
        XMapWindow(d, top);
        XMapWindow(d, part);
        XSync(d, False);
        QTRY_VERIFY([&] {
            XWindowAttributes a;
            return XGetWindowAttributes(d, part, &a) && a.map_state == IsViewable;
        }());
        XSetInputFocus(d, part, RevertToParent, CurrentTime);
        XSync(d, False);
        {
            LoginTyping typing(m_display);
            const auto window = typing.activeWindow();
            QVERIFY(window);
            QCOMPARE(window->title, title);
        }
        XDestroyWindow(d, top);
        XCloseDisplay(d);
    }

    // Whether the window is the entry's: its company or its site in the title.
    void aTitleNamesTheEntry_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("names");
        QTest::newRow("company") << "Kundenportal – ALPHA Bürobedarf GmbH – Mozilla Firefox" << true;
        QTest::newRow("company without its legal form") << "Alpha Bürobedarf – Anmeldung" << true;
        QTest::newRow("only the first word") << "Alpha Centauri Versand" << false;
        QTest::newRow("host without www") << "alpha.example.com/login - Chromium" << true;
        QTest::newRow("another site") << "beta.example.net – Anmelden" << false;
        QTest::newRow("empty title") << "" << false;
    }
    void aTitleNamesTheEntry() {
        QFETCH(QString, title);
        QFETCH(bool, names);
        QCOMPARE(
            titleNamesEntry(title, QStringLiteral("Alpha Bürobedarf GmbH"), QStringLiteral("www.alpha.example.com")),
            names);
        QVERIFY(!titleNamesEntry(title, QString(), QString()));
        QVERIFY(!titleNamesEntry(title, QStringLiteral("AG"), QString())); // too little to name anything
    }

    // Without an X server that can take it, the reason is said, nothing is typed.
    void whyItCannotIsSaid() {
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        const LoginTyping wayland;
        qunsetenv("WAYLAND_DISPLAY");
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        QVERIFY2(wayland.unavailableReason().startsWith(QStringLiteral("Unter Wayland")),
                 qPrintable(wayland.unavailableReason()));
        QVERIFY(!wayland.activeWindow());
        LoginTyping gone(":399");
        QVERIFY2(gone.unavailableReason().contains(QStringLiteral("nicht erreichbar")),
                 qPrintable(gone.unavailableReason()));
        QVERIFY(!gone.typeLogin({1, QString()}, QStringLiteral("a"), QStringLiteral("b")));

        QProcess withoutXtest;
        QByteArray plain;
        QVERIFY(startServer(withoutXtest, plain, {QStringLiteral("-extension"), QStringLiteral("XTEST")}));
        {
            LoginTyping cannot(plain);
            QVERIFY2(cannot.unavailableReason().startsWith(
                         QStringLiteral("Der X-Server bietet die Erweiterung XTEST nicht")),
                     qPrintable(cannot.unavailableReason()));
            QVERIFY(!cannot.activeWindow());
            QVERIFY(!cannot.typeLogin({1, QString()}, QStringLiteral("a"), QStringLiteral("b")));
        } // its connection closed before its server goes
        withoutXtest.terminate();
        withoutXtest.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestLoginTyping)
#include "tst_logintyping.moc"
