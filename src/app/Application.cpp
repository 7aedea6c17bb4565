#include "app/Application.h"

#include "dataset/DatabaseError.h"
#include "engine/EngineError.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include "engine/WaitNotice.h"

#include "app/ErrorBoxes.h"
#include "controls/ActionBoundary.h"
#include "window/Pictures.h"
#include "window/WindowStyle.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt's own texts (context menus, dialog buttons, key names) in German, as the rest of the window.
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    useWindowStyle(); // before any widget, so none asks Qt's own style for a picture
    setWindowIcon(pictures::applicationIcon());
    // Lets the desktop match the window to its launcher and icon.
    setDesktopFileName(QStringLiteral("de.velmora.lieferanten"));
    // The window's font, "MS Sans Serif", stands in as a like sans-serif font of the platform.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // While a call waits for another user's lock the window shows a wait
    // cursor, until the event loop runs again.
    controls::setFailureReporter([this](std::exception_ptr error) { report(error); });
    engine::setWaitNotice([this] {
        if (QThread::currentThread() != thread() || m_waitCursor)
            return;
        m_waitCursor = true;
        setOverrideCursor(Qt::WaitCursor);
        QTimer::singleShot(0, this, [this] {
            m_waitCursor = false;
            restoreOverrideCursor();
        });
    });
}

Application::~Application() {
    engine::setWaitNotice({});
    controls::setFailureReporter({});
}

void Application::report(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const dataset::Aborted&) {
        // the user said no: nothing more to say
    } catch (const engine::EngineError& e) {
        showException(e);
        // Someone changed the open file's key: the new password lets the user go on where the save was refused.
        if (e.number() == engine::ErrKeyChanged && m_onKeyChanged) {
            try {
                m_onKeyChanged();
            } catch (const std::exception& again) {
                showException(again);
            }
        }
    } catch (const std::exception& e) {
        showException(e);
    } catch (...) {
        showErrorBox(QStringLiteral("Unbekannter Fehler"));
    }
}
