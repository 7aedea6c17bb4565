/*
 * Shows the main window bound to a fresh TestModule and takes both down so nothing carries into
 * the next test. Stored window preferences are removed before Tfmain is built, so it starts with
 * its first-start layout. The destructor closes the window, frees the data module before the
 * window, and then drops pending reports.
 */
#include "WindowFixture.h"

#include "controls/ReportLater.h"

#include "settings/UserPreferences.h"

namespace {

std::unique_ptr<Tfmain> windowAsLaidOut() {
    settings::userPreferences()->remove(QStringLiteral("Fenster"));
    return std::make_unique<Tfmain>();
}

} // namespace

WindowFixture::WindowFixture(const QList<QStringList>& rows) : window(windowAsLaidOut()), module(rows) {
    window->bindData(module.data.get());
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

WindowFixture::~WindowFixture() {
    window->close();
    module.data.reset();
    window.reset();
    // A report still waiting belongs to this window's actions, not to the next test's.
    controls::dropPendingReports();
}

void WindowFixture::type(QWidget* w, const QString& text) const {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
