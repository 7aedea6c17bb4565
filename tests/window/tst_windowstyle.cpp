#include <QApplication>
#include <QLineEdit>
#include <QtTest>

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
};

QTEST_MAIN(TestWindowStyle)
#include "tst_windowstyle.moc"
