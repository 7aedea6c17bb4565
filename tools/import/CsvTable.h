#pragma once

#include <QByteArray>
#include <QStringList>

#include "ImportSource.h"

// One record of a CSV file as RFC 4180 writes it: fields separated by commas
// (or semicolons, as German spreadsheets want them), a field quoted when it
// holds the separator, a quote, a line break or leading or trailing blanks,
// quotes inside doubled; the record ends with CR LF. UTF-8.
QByteArray csvRecord(const QStringList& fields, QChar separator = u',');

// Reads a CSV file (a header row of column names; fields separated by commas,
// semicolons or tabs, whichever the header holds; UTF-8 with or without a
// byte order mark, else Windows-1252 with a note saying so) as
// a source table: every column text, the column named `idColumn` whole
// numbers (a value that is none is read as missing, so new IDs are given).
// Line breaks inside quoted fields stay as they are. Throws
// std::runtime_error with a German message naming the line of a fault.
SourceTable readCsvTable(const QString& path, const QString& idColumn = QStringLiteral("ID"));
