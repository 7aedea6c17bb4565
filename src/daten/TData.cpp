/*
 * Builds the program's one data module: a supplier table, the database connection it reads through
 * and a data source over it, all reachable through the global Data while the module lives. The
 * constructor creates the three, gives the table its name, sort order and eight fields, then
 * DataModuleCreate connects to the file the settings name and opens the table. The fields are
 * added before the table opens, and the destructor tears the three down in the reverse of their
 * creation order.
 */
#include "TData.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "DatabaseError.h"
#include "IniFile.h"
#include "SettingsFile.h"
#include "SupplierSchema.h"

using namespace dataset;

// Points at the live module; the constructor clears it again if a component cannot be made, the
// destructor only if it still points at that module.
TData* Data = nullptr;

TData::TData(ErrorHandler handleError, EngineFactory factory, QString executablePath, QObject* parent)
    : QObject(parent), m_executablePath(std::move(executablePath)) {
    setObjectName(QStringLiteral("Data"));
    Data = this;
    try {
        m_lieferanten = std::make_unique<DaoTable>(QStringLiteral("Lieferanten"));
        m_database = std::make_unique<DaoDatabase>(std::move(factory));
        m_lieferanten1 = std::make_unique<DataSource>(QStringLiteral("Lieferanten1"));
    } catch (...) {
        Data = nullptr;
        throw;
    }
    Lieferanten = m_lieferanten.get();
    Database = m_database.get();
    Lieferanten1 = m_lieferanten1.get();

    // Every connection starts out with the built-in key.
    Database->databasePassword = QString::fromLatin1(daten::databasePassword);
    if (!m_executablePath.isEmpty())
        Database->programFolder = QFileInfo(m_executablePath).absolutePath();

    Lieferanten->database = Database;
    Lieferanten->tableName = QStringLiteral("Lieferanten");
    Lieferanten->sortedBy = {QStringLiteral("[Firma] ASC")};
    Lieferanten->tableType = engine::dbOpenDynaset;
    Lieferanten->lockType = engine::dbOptimistic;
    LieferantenID = Lieferanten->addField(QStringLiteral("ID"), FieldType::AutoInc, 0, true);
    LieferantenKDNR = Lieferanten->addField(QStringLiteral("KDNR"), FieldType::String, 50);
    LieferantenFirma = Lieferanten->addField(QStringLiteral("Firma"), FieldType::String, 255);
    LieferantenBenutzername = Lieferanten->addField(QStringLiteral("Benutzername"), FieldType::String, 255);
    LieferantenKennwort = Lieferanten->addField(QStringLiteral("Kennwort"), FieldType::String, 255);
    LieferantenEMailadresse = Lieferanten->addField(QStringLiteral("E-Mailadresse"), FieldType::String, 255);
    LieferantenURL = Lieferanten->addField(QStringLiteral("URL"), FieldType::String, 255);
    LieferantenBemerkung = Lieferanten->addField(QStringLiteral("Bemerkung"), FieldType::Memo);

    Lieferanten1->setDataSet(Lieferanten);

    // Only a std::exception from connecting goes to handleError; the module then still exists,
    // possibly without a connection or an open table.
    try {
        DataModuleCreate(this);
    } catch (const std::exception& e) {
        handleError(e);
    }
}

TData::~TData() {
    m_lieferanten1.reset();
    m_database.reset();  // closes the table; a pending entry is dropped
    m_lieferanten.reset();
    if (Data == this)
        Data = nullptr;
}

int TData::clipboardClearSeconds() const {
    const QString exe = m_executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : m_executablePath;
    const QString value = daten::IniFile(daten::findSettingsFile(exe))
                              .readString(QStringLiteral("Sicherheit"), QStringLiteral("ZwischenablageLeerenNach"), QString());
    // toInt gives 0 for a missing or non-numeric value and the clamp turns a negative one into 0:
    // "30" gives 30, while "-5" and "abc" give 0.
    return std::max(0, value.toInt());
}

void TData::DataModuleCreate(QObject*) {
    const QString exe = m_executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : m_executablePath;
    const QString settings = daten::findSettingsFile(exe);
    // Without a settings file there is no database path to read; the message is built from the
    // executable's path.
    if (settings.isEmpty())
        throw DatabaseError(daten::noSettingsFileMessage(exe));
    const QString path = daten::IniFile(settings).readString(QStringLiteral("DB"), QStringLiteral("main"), QString());
    // The connection is dropped before the path changes and made again after it, so a second call
    // switches to whatever [DB] main names by then.
    Database->setConnected(false);
    Database->setDatabase(path);
    Database->setConnected(true);
    Lieferanten->open();
}
