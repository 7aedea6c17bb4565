#pragma once

#include <QByteArray>
#include <QStringList>

#include "ImportSource.h"

// One record of a CSV file as RFC 4180 writes it: fields separated by commas,
// a field quoted when it holds a comma, a quote, a line break or leading or
// trailing blanks, quotes inside doubled; the record ends with CR LF. UTF-8.
QByteArray csvRecord(const QStringList& fields);

// Reads a CSV file (UTF-8, comma separated, a header row of column names) as
// a source table: every column text, the column named `idColumn` whole
// numbers (a value that is none is read as missing, so new IDs are given).
// Line breaks inside quoted fields stay as they are. Throws
// std::runtime_error with a German message naming the line of a fault.
SourceTable readCsvTable(const QString& path, const QString& idColumn = QStringLiteral("ID"));
