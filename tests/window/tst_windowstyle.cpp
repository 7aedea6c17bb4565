#include <QApplication>
#include <QLineEdit>
#include <QtTest>

#include "window/Pictures.h"
#include "window/WindowStyle.h"

// The window's style lies over the one the platform or the user chose (-style), once, and answers what the
// window's look needs without style sheets.
class TestWindowStyle : public QObject {
    Q_OBJECT

private slots:
    void theChosenStyleStaysUnderneath() {
        QApplication::setStyle(QStringLiteral("Windows"));
        useWindowStyle();
        auto* style = dynamic_cast<WindowStyle*>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name().toLower(), QStringLiteral("windows"));
        useWindowStyle();
        QCOMPARE(QApplication::style(), style);
    }

    void itAnswersTheWindowsLook() {
        useWindowStyle();
        QStyle* style = QApplication::style();
        QCOMPARE(style->pixelMetric(QStyle::PM_ToolBarSeparatorExtent), 8);
        QCOMPARE(style->pixelMetric(QStyle::PM_ToolBarItemSpacing), 0);
        QLineEdit hidden;
        hidden.setEchoMode(QLineEdit::Password);
        hidden.setText(QStringLiteral("geheim"));
        QCOMPARE(hidden.displayText(), QStringLiteral("******"));
        for (const auto arrow :
             {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton})
            QVERIFY(!style->standardIcon(arrow).pixmap(16, 16).isNull());
    }

    // The window's icon is the launcher's drawing, drawn by Qt's SVG icon engine when a size of it is wanted:
    // something at every size, never an empty picture.
    void theWindowsIconIsTheLaunchersDrawing() {
        const QIcon icon = pictures::applicationIcon();
        for (const int size : {16, 48, 256}) {
            const QImage drawn = icon.pixmap(size, size).toImage();
            QCOMPARE(drawn.size(), QSize(size, size));
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    opaque += qAlpha(drawn.pixel(x, y)) == 255;
            QVERIFY2(opaque > size * size / 4, qPrintable(QString::number(size)));
        }
    }
};

QTEST_MAIN(TestWindowStyle)
#include "tst_windowstyle.moc"
