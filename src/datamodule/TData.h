#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "dataset/DaoDatabase.h"
#include "dataset/DaoTable.h"
#include "dataset/DataSource.h"
#include "passwords/PasswordHealth.h"
#include "suppliers/EntryFinder.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierHistory.h"
#include "suppliers/SupplierSchemaSteps.h"

namespace engine {
class Connection;
}

using ErrorHandler = std::function<void(const std::exception&)>;

enum class PasswordKind { FileOrCompany, Own, NewOwn };

// The data module: the connection, the supplier table and its data source.
class TData : public QObject {
    Q_OBJECT
public:
    // Asks for a file's company password when the built-in key does not open
    // it, or for a server table's (`where` names the file or server);
    // `attempt` counts from 1, a later attempt follows a wrong password. Where
    // each colleague has a key of their own, it asks for the colleague's own
    // password, or for a new one to ask for a key with (typed twice, not easy
    // to guess: the prompt checks that). No answer gives up: the table stays
    // closed. Without a prompt such a file fails as any file that cannot be read.
    using PasswordPrompt = std::function<std::optional<QString>(const QString& where, int attempt, PasswordKind kind)>;

    // Creates the components; an engine that cannot come up throws from here.
    // Then runs DataModuleCreate; what that throws goes to `handleError`.
    // `upgradeProgress` hears how far a long step of bringing an older table up is (the file's search index); it
    // may throw an engine error to stop it: the table then opens as it was. `ahead`, from openAhead, is the file
    // already being opened on another core.
    TData(ErrorHandler handleError, dataset::EngineFactory factory = dataset::defaultEngineFactory(),
          QString executablePath = {}, PasswordPrompt prompt = {}, suppliers::StepProgress upgradeProgress = {},
          dataset::OpenAhead ahead = {}, QObject* parent = nullptr);
    // Starts opening the file the settings name with the built-in key on another core, for the start to build
    // the window meanwhile; nothing for a server address, a missing file or missing settings.
    static dataset::OpenAhead openAhead(const QString& executablePath);
    // What the open ahead does next, on its core: reads the list's first screen of entries (and says how many),
    // so that their pages are decrypted and in the file's cache when the window asks for them.
    static int readListAhead(engine::Database& db);
    ~TData() override;

    void DataModuleCreate(QObject* Sender);

    // Who is asked from now on, for a new key or another file.
    void setPasswordPrompt(PasswordPrompt prompt) { m_passwordPrompt = std::move(prompt); }
    static constexpr int passwordAttempts = 3;
    // How often the table looks whether a colleague changed it: a cheap look, well inside the two seconds
    // in which a colleague's change should show.
    static constexpr int othersLookMilliseconds = 700;

    // After someone else changed the open file's key (or replaced the file):
    // asks for the new password through the same prompt, up to three times,
    // and opens the file anew with it. The table keeps its position and what
    // was typed, so a refused save can be repeated. False when no password
    // that opens the file was given. On a server whose table got a new key,
    // the company password opens it again in the same way.
    bool reopenWithNewPassword();

    // Why the supplier table is not open after the start (empty when it is):
    // the database and the reason, for the window to show where it stays.
    QString notOpenReason() const { return m_notOpen; }

    // What the start should say once: who else can read the passwords.
    QStringList startWarnings() const { return m_startWarnings; }

    // Settings [Sicherheit] ZwischenablageLeerenNach: seconds after which a
    // copied password leaves the clipboard; 0 (or no setting) keeps it.
    int clipboardClearSeconds() const;

    // The history and the search over every field, on the open database.
    std::vector<suppliers::SupplierVersion> versionsOf(qint64 id);
    std::optional<QStringList> storedValuesOf(qint64 id);
    std::vector<suppliers::SupplierVersion> deletedEntries();

    // Where each colleague has a key of their own (on a server): whether this is such a table, who asks to be
    // let in, and letting one in, with the fingerprint the colleague's own screen shows.
    struct WaitingColleague {
        QString role;
        QString askedAt;
        QString fingerprint;
    };
    bool keyForEachColleague();
    std::vector<WaitingColleague> waitingColleagues();
    void letColleagueIn(const QString& role, const QString& fingerprint);
    // Brings a kept version back as a new entry; its ID.
    qint64 restoreAsNewEntry(qint64 version);
    // The search over every field: from the file's index, or over every entry read (a server, a file without it).
    std::unique_ptr<suppliers::EntryFinder> entryFinder();
    std::vector<suppliers::SupplierEntry> allEntries();
    // Records that this user did `what` with the current entry (or `entry`;
    // 0: the whole table). A line that cannot be written now (the file busy,
    // the server away) is written with the next one that can.
    void recordAccess(const QString& what, std::optional<qint64> entry = std::nullopt);
    // The password health report of the open table.
    std::vector<passwords::HealthFinding> passwordReport(const passwords::HealthOptions& options);

    // Declared in creation order; destroyed in reverse.
    std::unique_ptr<dataset::DaoTable> m_lieferanten;
    std::unique_ptr<dataset::DaoDatabase> m_database;
    std::unique_ptr<dataset::DataSource> m_lieferanten1;

    dataset::DaoTable* Lieferanten = nullptr;
    dataset::DaoDatabase* Database = nullptr;
    dataset::DataSource* Lieferanten1 = nullptr;

    dataset::Field* LieferantenID = nullptr;
    dataset::Field* LieferantenKDNR = nullptr;
    dataset::Field* LieferantenFirma = nullptr;
    dataset::Field* LieferantenBenutzername = nullptr;
    dataset::Field* LieferantenKennwort = nullptr;
    dataset::Field* LieferantenEMailadresse = nullptr;
    dataset::Field* LieferantenURL = nullptr;
    dataset::Field* LieferantenBemerkung = nullptr;
    dataset::Field* LieferantenEinmalcode = nullptr;

private:
    // The supplier table's fields, order and lock type, from the field model.
    void describeSupplierTable();
    // Before each save: the entry keeps its password's estimate, worked out anew where it no longer fits.
    void keepPasswordEstimate();
    // Runs DataModuleCreate; when the table stays closed, keeps why for the window.
    void openAtStart(const ErrorHandler& handleError);
    void connectDatabase();
    // A server table whose fields are encrypted asks the company password, three tries.
    void unlockServerTable();
    // Where each colleague has a key of their own: whether this one is in; if not, asks to join (or says they
    // wait) with the key's fingerprint, and the table stays closed.
    bool memberMayOpen(engine::Connection& connection, const QString& table, const QString& shown);
    PasswordKind serverPasswordKind(engine::Connection& connection) const;
    // "auf dem Server host:port", as the password box names a server.
    QString serverShown() const;

    QString m_executablePath;
    PasswordPrompt m_passwordPrompt;
    suppliers::StepProgress m_upgradeProgress;
    QStringList m_startWarnings;
    QString m_notOpen;
    std::vector<std::pair<qint64, QString>> m_unrecorded; // access lines still to be written
};
