#include "app/Startup.h"

#include <QApplication>
#include <QTimer>
#include <memory>

#include "app/Application.h"
#include "app/DatabasePassword.h"
#include "app/ErrorBoxes.h"
#include "app/UpgradeProgress.h"
#include "datamodule/TData.h"
#include "desktop/MessageBox.h"
#include "window/Tfmain.h"

int runLieferanten(dataset::EngineFactory engineFactory, QString executablePath) {
    // The file opens on the other core while the window is built.
    dataset::OpenAhead ahead = TData::openAhead(executablePath);
    auto window = std::make_unique<Tfmain>();
    std::unique_ptr<TData> data;
    try {
        data = std::make_unique<TData>([](const std::exception& e) { showException(e); }, std::move(engineFactory),
                                       std::move(executablePath), askDatabasePassword, upgradeProgressBox(),
                                       std::move(ahead));
    } catch (const std::exception& e) {
        showLastChanceBox(e);
        return 1;
    }
    window->bindData(data.get());
    auto* app = dynamic_cast<Application*>(QCoreApplication::instance());
    if (app)
        app->setOnKeyChanged([module = data.get()] { module->reopenWithNewPassword(); });
    window->show();
    window->activateWindow();
    // Said once a start, over the window, until someone closes the gap.
    if (const QStringList warnings = data->startWarnings(); !warnings.isEmpty())
        QTimer::singleShot(0, window.get(), [warnings] {
            controls::messageDlg(warnings.join(QStringLiteral("\n\n")), controls::BoxType::Warning,
                                 {controls::BoxButton::Ok});
        });
    QApplication::exec();
    // Reverse order of creation: the data module first (a pending entry is dropped), then the window.
    if (app)
        app->setOnKeyChanged({});
    data.reset();
    window.reset();
    return 0;
}
