/*
 * Makes a progress callback that creates a modal progress dialog on its first call and drops it
 * once the work is done or cancelled, so a later call starts a fresh dialog.
 */
#include "app/UpgradeProgress.h"

#include <QProgressDialog>
#include <memory>

#include "engine/EngineError.h"

suppliers::StepProgress upgradeProgressBox() {
    // Shared by every copy of the callback, so all copies work on the same dialog.
    auto box = std::make_shared<std::unique_ptr<QProgressDialog>>();
    return [box](qint64 done, qint64 total) {
        if (!*box) {
            *box = std::make_unique<QProgressDialog>(
                QStringLiteral("Die Suche in allen Feldern wird für diese Datei eingerichtet …"),
                QStringLiteral("Abbrechen"), 0, 1000);
            (*box)->setWindowTitle(QStringLiteral("Lieferanten"));
            (*box)->setWindowModality(Qt::ApplicationModal);
            (*box)->setMinimumDuration(500); // a small file is done before anything shows
        }
        QProgressDialog& shown = **box;
        if (shown.wasCanceled()) {
            box->reset();
            // A cancel reaches the caller as a thrown EngineError, after the dialog is already
            // gone.
            throw engine::EngineError(engine::ErrInternal,
                                      QStringLiteral("Das Einrichten der Suche wurde abgebrochen"));
        }
        // Scaled to 0..1000: 250 of 1000 gives 250, and 5 of 20000 gives 0. A total of 0 counts as
        // finished.
        shown.setValue(total > 0 ? int(done * 1000 / total) : 1000);
        if (done >= total)
            box->reset();
    };
}
