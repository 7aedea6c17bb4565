/*
 * Checks ShowVersionInfo against a Boxes object, whose shown list collects each box requested
 * while it exists, and VersionResource, which reads string values from the executable's version
 * resource by path. Exactly one box must come with the Information title and type, Ok as its only,
 * default and escape button, and a text of two lines joined by CRLF.
 */
#include <QtTest>

#include "Boxes.h"
#include "desktop/VersionInfo.h"

// Built with the executable's version resource.
class TestVersionInfo : public QObject {
    Q_OBJECT

private slots:
    void theVersionBox() {
        Boxes boxes;
        ShowVersionInfo();
        QCOMPARE(boxes.shown.size(), 1);
        const controls::BoxRequest& box = boxes.shown[0];
        QCOMPARE(box.title, QStringLiteral("Information"));
        QCOMPARE(box.type, controls::BoxType::Information);
        QCOMPARE(box.buttons, QList<controls::BoxButton>{controls::BoxButton::Ok});
        QCOMPARE(box.defaultButton, controls::BoxButton::Ok);
        QCOMPARE(box.escapeButton, controls::BoxButton::Ok);
        // The text is split on CRLF only, so lines joined by a bare newline would count as one.
        const QStringList lines = box.text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 2); // the build has no description: no empty "()" line
        QCOMPARE(lines[0], QStringLiteral("Version: 1.1.0.9"));
        QVERIFY(lines[1].startsWith(QStringLiteral("Copyright")));
    }

    void resourceValues() {
        const auto r = VersionResource::load();
        QVERIFY(r);
        QCOMPARE(r->queryValue("StringFileInfo\\040704E4\\ProductVersion"), QStringLiteral("1.0.0.0"));
        QVERIFY(!r->queryValue("StringFileInfo\\040704E4\\CompanyName").isEmpty());
        // A key under a translation the resource lacks gives an empty string, not an error.
        QCOMPARE(r->queryValue("StringFileInfo\\040904B0\\FileVersion"), QString()); // another translation: empty
    }

    // Each of 200 calls must add one box with the same text, so nothing from one call carries into
    // the next.
    void repeatedCallsKeepNothing() {
        Boxes boxes;
        for (int i = 0; i < 200; ++i)
            ShowVersionInfo();
        QCOMPARE(boxes.shown.size(), 200);
        QCOMPARE(boxes.shown.first().text, boxes.shown.last().text);
    }
};

QTEST_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
