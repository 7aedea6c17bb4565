#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

// A source table as the import sees it: named columns of a kind, and rows of
// values (text, whole numbers or null).
struct SourceColumn {
    enum Kind { Text, Memo, WholeNumber, Other };
    QString name;
    Kind kind = Other;
    QString typeName; // as the source names it, for messages
};

struct SourceTable {
    QString name;
    std::vector<SourceColumn> columns;
    std::vector<std::vector<QVariant>> rows;
    QStringList notes; // how the source was read, where the user should know it (an encoding guessed)
};

// Reads one table of an Access file (Jet 3/4) through mdbtools. Throws
// std::runtime_error with a German message when it cannot.
// A table whose rows cannot all be read (a truncated or damaged file) is
// refused: its definition says how many rows it holds. `progress` hears the
// rows read so far and the rows in all.
SourceTable readAccessTable(const QString& path, const QString& table,
                            const std::function<void(qint64 done, qint64 total)>& progress = {});
