#include <QClipboard>
#include <QMimeData>
#include <QToolTip>

#include "WindowFixture.h"
#include "WindowParts.h"
#include "passwords/OneTimeCode.h"

using dataset::DataSetState;

namespace {

// RFC 6238's SHA-1 seed; at 1111111109 its six-digit code is 081804, in its last second.
const QString rfcSeed = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
constexpr qint64 rfcTime = 1111111109;

void atRfcTime(const WindowFixture& f) {
    parts::codeDisplay(f.window)->setClock([] { return rfcTime; });
}

} // namespace

// The one-time code of the shown entry: shown with its seconds, copied with a click or Strg+T, its secret masked
// and kept like the password.
class TestOneTimeCodes : public QObject {
    Q_OBJECT

private slots:
    // What the window shows and copies for the secrets sites give.
    void theCodeOfTheShownEntry_data() {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("copied"); // empty: nothing is copied
        QTest::addColumn<QString>("note");
        QTest::newRow("bare secret") << rfcSeed << "081 804 · 1 s"
                                     << "081804"
                                     << "Einmalcode kopiert";
        QTest::newRow("address, eight digits")
            << "otpauth://totp/Alpha:einkauf?secret=" + rfcSeed + "&digits=8&issuer=Alpha"
            << "0708 1804 · 1 s"
            << "07081804"
            << "Einmalcode kopiert";
        QTest::newRow("none") << ""
                              << ""
                              << ""
                              << "Nichts zu kopieren";
        QTest::newRow("not a secret") << "123456"
                                      << "ungültig"
                                      << ""
                                      << "Das Geheimnis ist weder eine otpauth://-Adresse noch Base32 (A–Z, 2–7)";
    }
    void theCodeOfTheShownEntry() {
        QFETCH(QString, secret);
        QFETCH(QString, shown);
        QFETCH(QString, copied);
        QFETCH(QString, note);
        WindowFixture f{{"Alpha", "", "", "geheim", "", "", "", secret}, {"Beta"}};
        atRfcTime(f);
        QCOMPARE(parts::codeDisplay(f.window)->text(), shown);
        QCOMPARE(parts::edeinmalcode(f.window)->echoMode(), QLineEdit::Password);
        QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
        QTest::keyClick(f.window.get(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(QToolTip::text(), note);
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(mime->text(), copied.isEmpty() ? QStringLiteral("vorher") : copied);
        if (!copied.isEmpty())
            QCOMPARE(mime->data("x-kde-passwordManagerHint"), QByteArray("secret"));
        QVERIFY(f.boxes.shown.isEmpty());
        // The next entry shows its own (none) at once.
        f.table().next();
        QCOMPARE(parts::codeDisplay(f.window)->text(), QString());
    }

    // A secret typed in shows its code at once and is saved like any field; the code follows the time.
    void aTypedSecretIsSavedAndItsCodeRuns() {
        WindowFixture f{{"Alpha"}};
        qint64 now = rfcTime;
        parts::codeDisplay(f.window)->setClock([&now] { return now; });
        f.type(parts::edeinmalcode(f.window), rfcSeed);
        QCOMPARE(parts::codeDisplay(f.window)->text(), QStringLiteral("081 804 · 1 s"));
        QCOMPARE(f.table().state(), DataSetState::Edit);
        QTest::keyClick(f.window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(f.module.field("Einmalcode").asString(), rfcSeed);
        now += 1; // the next code
        QTest::mouseClick(parts::copyCodeButton(f.window), Qt::LeftButton);
        const auto setup = passwords::readOneTimeSecret(rfcSeed);
        QCOMPARE(QGuiApplication::clipboard()->text(), passwords::oneTimeCode(*setup, now));
        QTRY_COMPARE_WITH_TIMEOUT(parts::codeDisplay(f.window)->text(),
                                  QStringLiteral("%1 · 30 s").arg(passwords::oneTimeCode(*setup, now).insert(3, u' ')),
                                  2000);
        QVERIFY(parts::copyCodeButton(f.window)->toolTip().contains(QStringLiteral("Strg+T")));
    }
};

LIEFERANTEN_GUI_TEST_MAIN(TestOneTimeCodes)
#include "tst_onetimecodes.moc"
