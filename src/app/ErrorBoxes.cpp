/*
 * Builds and shows the program's error boxes: plain messages, caught exceptions, and a last-chance
 * box that names the exception class, the executable's file name and an address. Each box has Ok
 * as its only, default and escape button.
 */
#include "app/ErrorBoxes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <dlfcn.h>

#include "dataset/DatabaseError.h"
#include "desktop/MessageBox.h"
#include "engine/EngineError.h"

using namespace controls;

QString errorBoxText(const QString& message) {
    // A full stop is added only when the last character's code is above that of '.'. So "Fehler"
    // becomes "Fehler.", while text ending in '.', '!', ')' or a space stays as it is, and empty
    // text stays empty.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void showErrorBox(const QString& message) {
    BoxRequest r;
    r.title = applicationTitle();
    r.type = BoxType::Error;
    r.text = errorBoxText(message);
    r.buttons = {BoxButton::Ok};
    r.defaultButton = r.escapeButton = BoxButton::Ok;
    MessageBoxes::show(r);
}

void showException(const std::exception& error) {
    // A wait for access is shown with the same text, but in an information box instead of an error
    // box.
    if (dynamic_cast<const dataset::WaitingForAccess*>(&error)) {
        BoxRequest r;
        r.title = applicationTitle();
        r.type = BoxType::Information;
        r.text = errorBoxText(QString::fromUtf8(error.what()));
        r.buttons = {BoxButton::Ok};
        r.defaultButton = r.escapeButton = BoxButton::Ok;
        MessageBoxes::show(r);
        return;
    }
    showErrorBox(QString::fromUtf8(error.what()));
}

QString lastChanceText(const QString& className, const QString& module, quintptr address, const QString& message) {
    // Unlike errorBoxText, this adds a full stop whenever the message does not already end in '.'.
    const QString dot = message.endsWith(u'.') ? QString() : QStringLiteral(".");
    // The address is at least eight zero-padded uppercase hex digits, so 0x1a2b becomes
    // "00001A2B"; the lines end in CR LF.
    return QStringLiteral("Exception %1 in Modul %2 bei %3.\r\n%4%5\r\n")
        .arg(className, module, QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper(), message, dot);
}

namespace {

// Where in the executable the failure arose, counted from the module's start.
quintptr moduleOffset() {
    Dl_info info{};
    // Measured from showLastChanceBox's own address, minus the load base that dladdr reports; 0
    // when the lookup fails.
    const void* here = reinterpret_cast<const void*>(&showLastChanceBox);
    if (dladdr(here, &info) && info.dli_fbase)
        return quintptr(here) - quintptr(info.dli_fbase);
    return 0;
}

QString classNameOf(const std::exception& error) {
    if (dynamic_cast<const dataset::DatabaseError*>(&error))
        return QString::fromLatin1(dataset::DatabaseError::className);
    if (dynamic_cast<const engine::EngineError*>(&error))
        return QStringLiteral("EDAOError");
    return QStringLiteral("Exception");
}

} // namespace

void showLastChanceBox(const std::exception& error) {
    BoxRequest r;
    r.title = QStringLiteral("Anwendungsfehler");
    r.type = BoxType::Error;
    r.text = lastChanceText(classNameOf(error), QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                            moduleOffset(), QString::fromUtf8(error.what()));
    r.buttons = {BoxButton::Ok};
    r.defaultButton = r.escapeButton = BoxButton::Ok;
    MessageBoxes::show(r);
}
