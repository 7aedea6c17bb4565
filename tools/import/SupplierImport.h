#pragma once

#include <QMap>
#include <QStringList>
#include <functional>

#include "ImportSource.h"
#include "suppliers/SupplierSchema.h"

struct ImportOptions {
    QString table = QStringLiteral("Lieferanten");
    QMap<QString, QString> columns; // our field -> their column
    bool truncate = false;          // cut texts that are too long instead of refusing
    // A target that holds entries already: add to them, or replace them.
    // Without either the import refuses, so nothing is doubled by mistake.
    bool append = false;
    bool replace = false;
    // A source without passwords (no Kennwort column, or only empty ones) is
    // refused unless this says the entries are wanted without them.
    bool withoutPasswords = false;
    // The target file's key: the built-in one, or its company password.
    QString key = QString::fromLatin1(suppliers::databasePassword);
    // Opens a server table whose fields are encrypted (asks the company password).
    std::function<void(engine::Database&)> unlock;
};

struct ImportReport {
    qint64 read = 0;
    qint64 written = 0;
    bool idsKept = false;
    QString idNote;           // why new IDs were assigned, when they were
    qint64 keptAsDeleted = 0; // entries replaced, kept in the history as deleted
    QStringList cuts;         // texts cut with --truncate
};

// The fields of the supplier table an import can fill.
const QStringList& supplierFields();

// Checks the mapping against the source table; throws std::runtime_error
// with a German message when a column is missing or of an unsuitable type.
QMap<QString, int> resolveColumns(const SourceTable& source, const ImportOptions& options);

// Copies every row into the target file, all or nothing. A target that does
// not exist is made under a temporary name beside it and renamed when it is
// complete, so an interrupted import leaves no half-made target.
ImportReport importSuppliers(const SourceTable& source, const QString& target, const ImportOptions& options);
