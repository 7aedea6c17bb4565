/*
 * Starts the data module as the program does: a settings file naming the database is written into
 * the database's folder, then TData is built with an executable path in that same folder, so it
 * reads that file. Start-up errors are collected in errors; secondUser opens the same file again
 * and discards its errors.
 */
#include "TestModule.h"

#include "engine/EngineError.h"

#include <QFile>

QString TestModule::executableIn(const QString& folder) { return folder + QStringLiteral("/Lieferanten"); }

TestModule::TestModule(const QList<QStringList>& rows) : db(rows) {
    QFile ini(db.folder() + QStringLiteral("/Lieferanten.ini"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write(QStringLiteral("[DB]\r\nmain=%1\r\n").arg(db.path()).toUtf8());
    ini.close();
    data = std::make_unique<TData>([this](const std::exception& e) { errors << QString::fromUtf8(e.what()); },
                                   dataset::defaultEngineFactory(), executableIn(db.folder()));
}

std::unique_ptr<TData> TestModule::secondUser() const {
    return std::make_unique<TData>([](const std::exception&) {}, dataset::defaultEngineFactory(),
                                   executableIn(db.folder()));
}

// Only std::exception is caught; anything else thrown passes through to the caller.
QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}
