// The program as tests start it: the real start-up, with every box answered
// by its default button and written to standard output, the window closed as
// soon as it is shown (and the libraries loaded by then listed), and an
// engine that fails on request. With LIEFERANTEN_AUTOTEST_FIRST_ROWS it
// instead says "ERSTE ZEILE" and ends as soon as the list has painted its
// first rows: the start a benchmark times. Not shipped.
#include <QAbstractItemView>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#include "app/Application.h"
#include "app/Startup.h"
#include "desktop/MessageBox.h"

namespace {

// Ends the process once the list's rows are on screen.
class FirstRowsPainted : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || watched->objectName() != QLatin1String("qt_scrollarea_viewport"))
            return false;
        const auto* list = qobject_cast<QAbstractItemView*>(watched->parent());
        if (!list || list->objectName() != QLatin1String("DBGrid1") || !list->model() || list->model()->rowCount() == 0)
            return false;
        QTimer::singleShot(0, [] { // after this paint
            QTextStream(stdout) << "ERSTE ZEILE" << Qt::endl;
            std::_Exit(0);
        });
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    controls::MessageBoxes::setAnswerer([](const controls::BoxRequest& r) {
        QTextStream(stdout) << "BOX " << r.title << ": " << r.text << "\n";
        return r.defaultButton;
    });
    const QString failure = qEnvironmentVariable("LIEFERANTEN_AUTOTEST_ENGINE");
    dataset::EngineFactory factory = dataset::defaultEngineFactory();
    if (!failure.isEmpty())
        factory = [failure]() -> std::unique_ptr<engine::DbEngine> {
            const auto kind = failure == "missing"    ? engine::EngineUnavailable::LibraryMissing
                              : failure == "unusable" ? engine::EngineUnavailable::Unusable
                                                      : engine::EngineUnavailable::PlatformInit;
            throw engine::EngineUnavailable(kind, failure);
        };
    if (qEnvironmentVariableIsSet("LIEFERANTEN_AUTOTEST_FIRST_ROWS")) {
        app.installEventFilter(new FirstRowsPainted(&app));
        return runLieferanten(factory);
    }
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                QTextStream(stdout) << "SHOWN " << w->windowTitle() << "\n";
                w->close();
            }
        // What the start loaded, for the tests that it loads only what the first screen needs.
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (maps.open(QIODevice::ReadOnly))
            for (const QByteArray& line : maps.readAll().split('\n'))
                if (const qsizetype at = line.lastIndexOf('/'); at >= 0 && line.contains(".so"))
                    QTextStream(stdout) << "LOADED " << line.mid(at + 1) << "\n";
    });
    return runLieferanten(factory);
}
