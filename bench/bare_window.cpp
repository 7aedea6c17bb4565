// The yardstick of the program's start: a bare Qt Widgets window that shows
// 30 rows from memory in a table, ending as soon as they are painted.
#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <cstdlib>

namespace {

class FirstRowsPainted : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("qt_scrollarea_viewport"))
            QTimer::singleShot(0, [] {
                QTextStream(stdout) << "ERSTE ZEILE" << Qt::endl;
                std::_Exit(0);
            });
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStandardItemModel rows(30, 3);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 3; ++c)
            rows.setItem(r, c, new QStandardItem(QStringLiteral("Zeile %1, Spalte %2").arg(r).arg(c)));
    QTableView view;
    view.setModel(&rows);
    view.resize(988, 571);
    app.installEventFilter(new FirstRowsPainted(&app));
    view.show();
    return QApplication::exec();
}
