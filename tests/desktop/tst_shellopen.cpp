/*
 * Checks ShellOpen by routing the http, https, file and mailto schemes through QDesktopServices to
 * this object's open slot, which records each URL it receives. init installs the handlers and
 * clears the record before every test function, and cleanup removes them afterwards. The cases
 * cover empty text, texts that must arrive whole and unchanged, and a scheme with no handler.
 */
#include <QDesktopServices>
#include <QtTest>

#include "desktop/ShellOpen.h"

class TestShellOpen : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    // Local files are recorded as plain paths and other URLs in fully encoded form, so either can
    // be compared with the text passed in.
    void open(const QUrl& url) { opened << (url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)); }

private slots:
    void init() {
        opened.clear();
        for (const char* scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    void cleanup() {
        for (const char* scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::unsetUrlHandler(scheme);
    }

    void emptyTextOpensNothing() {
        ShellOpen(QString());
        QVERIFY(opened.isEmpty());
    }

    void wholeTextArrives_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "http://www.example.com/login";
        // The 23-character prefix plus 239 'a' gives 262 characters, the length checked below.
        const QString longUrl = "http://www.example.com/" + QString(239, u'a');
        QTest::newRow("262 characters") << longUrl;
        QTest::newRow("query and fragment") << "https://shop.example.com/a?b=c&d=e#f";
        QTest::newRow("a path") << "/home/einkauf/Liste.pdf";
        QTest::newRow("mail") << "mailto:einkauf@example.com";
    }

    void wholeTextArrives() {
        QFETCH(QString, text);
        ShellOpen(text);
        QCOMPARE(opened, QStringList{text});
        QCOMPARE(opened[0].size(), text.size());
        if (QTest::currentDataTag() == QLatin1String("262 characters"))
            QCOMPARE(opened[0].size(), 262);
    }

    void failureIsReturned() {
        // With every handler removed, the call must report failure through its return value.
        cleanup();
        QVERIFY(!ShellOpen("unbekannt:etwas")); // nobody opens it; nothing is thrown
        QVERIFY(opened.isEmpty());
    }
};

QTEST_MAIN(TestShellOpen)
#include "tst_shellopen.moc"
