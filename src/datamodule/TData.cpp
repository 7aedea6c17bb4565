#include "datamodule/TData.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

#include "crypto/MemberKeys.h"
#include "crypto/Secrets.h"
#include "database/DbEngine.h"
#include "datamodule/PasswordEstimates.h"
#include "datamodule/PasswordReport.h"
#include "dataset/DatabaseError.h"
#include "engine/EngineError.h"
#include "files/FileCheck.h"
#include "passwords/PasswordEstimate.h"
#include "passwords/PasswordTries.h"
#include "postgres/PgAddress.h"
#include "settings/Exposure.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "stores/MemberAccess.h"
#include "suppliers/AccessLog.h"
#include "suppliers/EntryFinder.h"
#include "suppliers/SearchIndex.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"
#include "suppliers/SupplierSchemaSteps.h"

using namespace dataset;
using passwords::askPassword;
using passwords::PasswordAsked;

namespace {

// How the window's list reads the supplier table.
const QString listOrder = QStringLiteral("[Firma] ASC");
constexpr engine::LockType listLocking = engine::dbOptimistic;

} // namespace

TData::TData(ErrorHandler handleError, EngineFactory factory, QString executablePath, PasswordPrompt prompt,
             suppliers::StepProgress upgradeProgress, dataset::OpenAhead ahead, QObject* parent)
    : QObject(parent), m_executablePath(std::move(executablePath)), m_passwordPrompt(std::move(prompt)),
      m_upgradeProgress(std::move(upgradeProgress)) {
    setObjectName(QStringLiteral("Data"));
    m_lieferanten = std::make_unique<DaoTable>(QStringLiteral("Lieferanten"));
    m_database = std::make_unique<DaoDatabase>(std::move(factory));
    m_lieferanten1 = std::make_unique<DataSource>(QStringLiteral("Lieferanten1"));
    Lieferanten = m_lieferanten.get();
    Database = m_database.get();
    Lieferanten1 = m_lieferanten1.get();

    Database->databasePassword = QString::fromLatin1(suppliers::databasePassword);
    if (!m_executablePath.isEmpty())
        Database->programFolder = QFileInfo(m_executablePath).absolutePath();

    describeSupplierTable();
    Lieferanten1->setDataSet(Lieferanten);
    Database->setOpenAhead(std::move(ahead));

    openAtStart(handleError);
}

void TData::describeSupplierTable() {
    Lieferanten->database = Database;
    Lieferanten->tableName = suppliers::supplierTable;
    Lieferanten->sortedBy = {listOrder};
    Lieferanten->lockType = listLocking;
    for (const suppliers::SupplierField& f : suppliers::supplierFields) {
        const auto type = f.kind == suppliers::SupplierField::Key    ? FieldType::AutoInc
                          : f.kind == suppliers::SupplierField::Memo ? FieldType::Memo
                                                                     : FieldType::String;
        Field* field = Lieferanten->addField(f.fieldName(), type, f.size, f.kind == suppliers::SupplierField::Key);
        field->setMasked(f.secret || f.derived); // the kept estimate tells how weak the password is
        field->setDerived(f.derived);
        field->setOptional(f.since > 0); // a colleague who does not own the table works on without it
    }
    LieferantenID = Lieferanten->findField(QStringLiteral("ID"));
    LieferantenKDNR = Lieferanten->findField(QStringLiteral("KDNR"));
    LieferantenFirma = Lieferanten->findField(QStringLiteral("Firma"));
    LieferantenBenutzername = Lieferanten->findField(QStringLiteral("Benutzername"));
    LieferantenKennwort = Lieferanten->findField(QStringLiteral("Kennwort"));
    LieferantenEMailadresse = Lieferanten->findField(QStringLiteral("E-Mailadresse"));
    LieferantenURL = Lieferanten->findField(QStringLiteral("URL"));
    LieferantenBemerkung = Lieferanten->findField(QStringLiteral("Bemerkung"));
    LieferantenEinmalcode = Lieferanten->findField(QStringLiteral("Einmalcode"));
    Lieferanten->setDeriveValues([this] { keepPasswordEstimate(); });
}

void TData::keepPasswordEstimate() {
    Field* kept =
        Lieferanten->findField(suppliers::fieldWithRole(suppliers::SupplierField::PasswordEstimate).fieldName());
    if (!kept || !kept->present())
        return; // a table not brought up yet: the report estimates this entry itself
    QStringList values;
    for (const QString& name : suppliers::supplierFieldNames(false))
        values << Lieferanten->findField(name)->asString();
    const passwords::LoginToCheck login = loginOf(values);
    if (passwords::keptScore(login.kept, login))
        return;
    if (const QString estimate = passwords::estimateToKeep(login); estimate != login.kept)
        kept->setAsString(estimate);
}

// Opens the database as the module is made; when it stays closed, why is kept for the window's status line.
void TData::openAtStart(const ErrorHandler& handleError) {
    QString why;
    try {
        DataModuleCreate(this);
    } catch (const dataset::DatabaseError& e) {
        why = e.message();
        handleError(e);
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
        handleError(e);
    }
    if (Lieferanten->active())
        return;
    if (why.isEmpty())
        why = QStringLiteral("Es wurde kein Kennwort eingegeben");
    const QString where = Database->database();
    QString shown = QStringLiteral("Die Datenbank");
    if (!where.isEmpty() && !engine::isServerAddress(where))
        shown = QStringLiteral("Die Datenbank „%1“").arg(where);
    else if (!where.isEmpty())
        try {
            shown = QStringLiteral("Die Lieferanten %1").arg(serverShown());
        } catch (const engine::EngineError&) {
            shown = QStringLiteral("Die Lieferanten auf dem Server"); // the address itself is what is wrong
        }
    m_notOpen = QStringLiteral("%1 ist nicht geöffnet: %2").arg(shown, why.simplified());
}

TData::~TData() {
    m_lieferanten1.reset();
    m_database.reset(); // closes the table; a pending entry is dropped
    m_lieferanten.reset();
}

int TData::clipboardClearSeconds() const {
    const QString exe = m_executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : m_executablePath;
    const QString value =
        settings::IniFile(settings::findSettingsFile(exe))
            .readString(QStringLiteral("Sicherheit"), QStringLiteral("ZwischenablageLeerenNach"), QString());
    return std::max(0, value.toInt());
}

namespace {

QString databaseNamedIn(const QString& settings) {
    return settings::IniFile(settings).readString(QStringLiteral("DB"), QStringLiteral("main"), QString());
}

} // namespace

dataset::OpenAhead TData::openAhead(const QString& executablePath) {
    const QString exe = executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath;
    const QString settings = settings::findSettingsFile(exe);
    const QString path = settings.isEmpty() ? QString() : databaseNamedIn(settings);
    if (path.isEmpty() || engine::isServerAddress(path) || !QFileInfo(path).isFile())
        return {};
    return dataset::OpenAhead::start(path, QString::fromLatin1(suppliers::databasePassword), {}, readListAhead);
}

int TData::readListAhead(engine::Database& db) {
    constexpr int rows = 32;
    // While another program writes, the window waits for it itself, once.
    const engine::NoLockWait atOnce(db.connection());
    // A file the start brings up to this program's schema first may lack the list's index.
    if (suppliers::storedSupplierSchema(db) < suppliers::supplierSchemaVersion)
        return 0;
    const auto list = openSortedRecordset(db, suppliers::supplierTable, listLocking, {listOrder});
    std::vector<engine::Bookmark> first;
    for (int i = 0; i < rows && i < list->knownCount(); ++i)
        first.push_back(list->bookmarkAt(i));
    list->readRows(first);
    list->close(); // and with it the file's read lock
    return int(first.size());
}

void TData::DataModuleCreate(QObject*) {
    const QString exe = m_executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : m_executablePath;
    const QString settings = settings::findSettingsFile(exe);
    if (settings.isEmpty())
        throw DatabaseError(settings::noSettingsFileMessage(exe));
    const QString path = databaseNamedIn(settings);
    // Only a server's address can hold a password.
    if (engine::isServerAddress(path))
        if (const QString warning = settings::settingsExposureWarning(settings, path); !warning.isEmpty())
            m_startWarnings << warning;
    Database->setConnected(false);
    Database->setDatabase(path);
    connectDatabase();
    if (!Database->connected())
        return; // the password was not given
    const QString warning = engine::isServerAddress(path) ? Database->handle()->connection().transportWarning()
                                                          : settings::exposureWarning(Database->database());
    if (!warning.isEmpty())
        m_startWarnings << warning;
    try {
        suppliers::upgradeSupplierSchema(*Database->handle(), suppliers::supplierSchemaSteps(), false,
                                         m_upgradeProgress);
    } catch (const engine::EngineError&) {
        // A colleague who does not own the server table, a file opened to read only, a held lock:
        // the program works with the table as it is (sorted the same, only slower) until its owner opens it.
    }
    // Colleagues' changes show by themselves: a server announces them, a file counts its commits.
    try {
        Database->handle()->connection().watchChanges(QStringLiteral("Lieferanten"));
    } catch (const engine::EngineError&) {
        // Without it the rows are as fresh as F5 makes them.
    }
    Lieferanten->open();
    Lieferanten->watchOthers(othersLookMilliseconds);
}

void TData::connectDatabase() {
    try {
        Database->setConnected(true);
        if (engine::isServerAddress(Database->database()))
            unlockServerTable();
        return;
    } catch (const engine::EngineError& e) {
        if (e.number() != engine::ErrNotADatabase || !m_passwordPrompt || engine::isServerAddress(Database->database()))
            throw;
    }
    // A file that cannot be one of ours says so; one that could be, with another key, is asked about.
    const QString file = Database->database();
    engine::checkDatabaseFile(file);
    const QString builtIn = Database->databasePassword;
    const auto opens = [this, &builtIn](const QString& password) {
        Database->databasePassword = password;
        const auto restore = qScopeGuard([this, &builtIn] {
            engine::wipeSecret(Database->databasePassword);
            Database->databasePassword = builtIn;
        });
        try {
            Database->setConnected(true);
        } catch (const engine::EngineError& e) {
            if (e.number() != engine::ErrNotADatabase)
                throw;
            return false;
        }
        return true;
    };
    if (askPassword(
            passwordAttempts,
            [this, &file](int attempt) { return m_passwordPrompt(file, attempt, PasswordKind::FileOrCompany); },
            opens) != PasswordAsked::WrongEachTime)
        return;
    throw DatabaseError(
        QStringLiteral("Die Datenbankdatei '%1' kann nicht geöffnet werden: das Kennwort war dreimal falsch. "
                       "Ist es sicher richtig, prüft „lieferanten-admin check“, ob die Datei beschädigt ist")
            .arg(file));
}

QString TData::serverShown() const {
    // The server's name fits the box; the whole address with its options does not.
    return QStringLiteral("auf dem Server %1").arg(engine::parseServerAddress(Database->database()).host);
}

void TData::unlockServerTable() {
    engine::Connection& connection = Database->handle()->connection();
    const QString table = QStringLiteral("Lieferanten");
    if (!m_passwordPrompt || !connection.isLocked(table))
        return; // opening the table says it is locked
    const QString shown = serverShown();
    const PasswordKind kind = serverPasswordKind(connection);
    const bool members = kind == PasswordKind::Own;
    if (members && !memberMayOpen(connection, table, shown))
        return;
    const PasswordAsked asked = askPassword(
        passwordAttempts, [this, &shown, kind](int attempt) { return m_passwordPrompt(shown, attempt, kind); },
        [&connection, &table](const QString& password) { return connection.unlock(table, password); });
    if (asked == PasswordAsked::Opened)
        return;
    Database->setConnected(false);
    if (asked == PasswordAsked::Cancelled)
        return;
    throw DatabaseError(
        QStringLiteral("Die Lieferanten %1 lassen sich nicht öffnen: %2 war dreimal falsch")
            .arg(shown, members ? QStringLiteral("Ihr eigenes Kennwort") : QStringLiteral("das Firmenkennwort")));
}

PasswordKind TData::serverPasswordKind(engine::Connection& connection) const {
    const std::optional<engine::StoredTeamKey> stored = engine::readTeamKey(connection, QStringLiteral("Lieferanten"));
    return stored && engine::sealedToMembers(*stored) ? PasswordKind::Own : PasswordKind::FileOrCompany;
}

bool TData::memberMayOpen(engine::Connection& connection, const QString& table, const QString& shown) {
    const std::optional<engine::TeamMember> own = engine::ownMembership(connection, table);
    if (own && own->in())
        return true;
    QString fingerprint;
    if (own) {
        fingerprint = engine::memberFingerprint(own->publicKey);
    } else {
        std::optional<QString> chosen = m_passwordPrompt(shown, 1, PasswordKind::NewOwn);
        if (!chosen) {
            Database->setConnected(false);
            return false;
        }
        const auto forget = qScopeGuard([&chosen] { engine::wipeSecret(*chosen); });
        fingerprint = engine::askToJoinWithPassword(connection, table, *chosen);
    }
    Database->setConnected(false);
    throw dataset::WaitingForAccess(
        QStringLiteral("%1 die Lieferanten %2. Ihr Schlüssel hat die Kennung\n\n%3\n\nLesen Sie diese Kennung einem "
                       "Kollegen vor, der schon Zugang hat: er gibt Sie frei (im Programm unter Datei → „Kollegen "
                       "freigeben …“), sobald er dieselbe sieht. Danach öffnen Sie die Lieferanten mit Ihrem eigenen "
                       "Kennwort")
            .arg(own ? QStringLiteral("Sie warten noch auf die Freigabe für")
                     : QStringLiteral("Sie haben um einen eigenen Schlüssel gebeten für"),
                 shown, fingerprint));
}

bool TData::reopenWithNewPassword() {
    engine::Database* db = Database->handle();
    if (!db || !m_passwordPrompt)
        return false;
    if (engine::isServerAddress(Database->database())) {
        // The administrator gave the server table a new key: its company password, or one's own, opens it again.
        const QString shown = serverShown();
        const PasswordKind kind = serverPasswordKind(db->connection());
        if (kind == PasswordKind::Own &&
            engine::memberState(db->connection(), QStringLiteral("Lieferanten")) != engine::MemberState::In)
            throw DatabaseError(
                QStringLiteral("Sie haben keinen Zugang mehr zu den Lieferanten %1: ein Kollege hat Sie "
                               "entfernt. Was noch nicht gespeichert ist, bleibt im Fenster stehen")
                    .arg(shown));
        return askPassword(
                   passwordAttempts,
                   [this, &shown, kind](int attempt) { return m_passwordPrompt(shown, attempt, kind); },
                   [db](const QString& password) {
                       return db->connection().unlock(QStringLiteral("Lieferanten"), password);
                   }) == PasswordAsked::Opened;
    }
    const QString file = Database->database();
    const auto reopens = [db](const QString& password) {
        try {
            db->reopenFile(password);
        } catch (const engine::EngineError& e) {
            if (e.number() != engine::ErrNotADatabase)
                throw;
            return false;
        }
        return true;
    };
    return askPassword(
               passwordAttempts,
               [this, &file](int attempt) { return m_passwordPrompt(file, attempt, PasswordKind::FileOrCompany); },
               reopens) == PasswordAsked::Opened;
}

std::vector<suppliers::SupplierVersion> TData::versionsOf(qint64 id) {
    return suppliers::entryVersions(*Database->handle(), id);
}

std::optional<QStringList> TData::storedValuesOf(qint64 id) { return suppliers::storedValues(*Database->handle(), id); }

bool TData::keyForEachColleague() {
    engine::Database* db = Database->handle();
    return db && engine::isServerAddress(Database->database()) &&
           serverPasswordKind(db->connection()) == PasswordKind::Own;
}

std::vector<TData::WaitingColleague> TData::waitingColleagues() {
    std::vector<WaitingColleague> out;
    if (!keyForEachColleague())
        return out;
    for (const engine::TeamMember& m :
         engine::teamMembers(Database->handle()->connection(), QStringLiteral("Lieferanten")))
        if (!m.in())
            out.push_back({m.role, m.askedAt, engine::memberFingerprint(m.publicKey)});
    return out;
}

void TData::letColleagueIn(const QString& role, const QString& fingerprint) {
    engine::letInMember(Database->handle()->connection(), QStringLiteral("Lieferanten"), role, fingerprint);
}

std::vector<suppliers::SupplierVersion> TData::deletedEntries() {
    return suppliers::deletedEntries(*Database->handle());
}

qint64 TData::restoreAsNewEntry(qint64 version) {
    const qint64 id = suppliers::restoreAsNewEntry(*Database->handle(), version);
    recordAccess(suppliers::access::restored, id);
    return id;
}

void TData::recordAccess(const QString& what, std::optional<qint64> entry) {
    if (!Database->connected())
        return;
    const qint64 id = entry ? *entry : LieferantenID->asString().toLongLong();
    constexpr size_t mostKept = 1000;
    if (m_unrecorded.size() < mostKept)
        m_unrecorded.emplace_back(id, what);
    try {
        while (!m_unrecorded.empty()) {
            suppliers::recordAccess(*Database->handle(), m_unrecorded.front().first, m_unrecorded.front().second);
            m_unrecorded.erase(m_unrecorded.begin());
        }
    } catch (const std::exception&) {
        // Written with the next line that goes through.
    }
}

std::vector<suppliers::SupplierEntry> TData::allEntries() { return suppliers::allSupplierEntries(*Database->handle()); }

std::unique_ptr<suppliers::EntryFinder> TData::entryFinder() {
    engine::Database& db = *Database->handle();
    if (suppliers::hasSearchIndex(db))
        return suppliers::indexedFinder(db);
    if (engine::isServerAddress(Database->database()))
        return suppliers::pagedFinder(db);
    return std::make_unique<suppliers::EntriesInMemory>(suppliers::allSupplierEntries(db));
}

std::vector<passwords::HealthFinding> TData::passwordReport(const passwords::HealthOptions& options) {
    return ::passwordReport(*Database->handle(), options);
}
