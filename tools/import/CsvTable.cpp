#include "CsvTable.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

bool needsQuotes(const QString& field) {
    for (const QChar c : field)
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    return !field.isEmpty() && (field.front().isSpace() || field.back().isSpace());
}

// The records of the text; `lines` the line each record starts on.
std::vector<QStringList> parse(const QString& text, const QString& file, std::vector<qint64>& lines) {
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    qint64 line = 1;
    qint64 recordLine = 1;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto where = [&file](qint64 at) { return QStringLiteral("%1, Zeile %2").arg(file).arg(at); };
    const auto endRecord = [&] {
        record << field;
        field.clear();
        // An empty line is no record.
        if (!(record.size() == 1 && record.front().isEmpty())) {
            records.push_back(record);
            lines.push_back(recordLine);
        }
        record.clear();
    };
    bool atFieldStart = true;
    while (i < n) {
        const QChar c = text[i];
        if (atFieldStart && c == u'"') {
            const qint64 opened = line;
            ++i;
            for (;;) {
                if (i >= n)
                    fail(QStringLiteral("%1: das Anführungszeichen, das hier ein Feld öffnet, wird nie geschlossen")
                             .arg(where(opened)));
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (text[i] == u'\n')
                    ++line;
                field += text[i++];
            }
            if (i < n && text[i] != u',' && text[i] != u'\n' && text[i] != u'\r')
                fail(QStringLiteral("%1: nach dem schließenden Anführungszeichen eines Felds folgt weder ein Komma "
                                    "noch das Zeilenende")
                         .arg(where(line)));
            atFieldStart = false;
            continue;
        }
        if (c == u',') {
            record << field;
            field.clear();
            atFieldStart = true;
            ++i;
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            endRecord();
            i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
            ++line;
            recordLine = line;
            atFieldStart = true;
            continue;
        }
        if (c == u'"')
            fail(QStringLiteral("%1: ein Anführungszeichen mitten in einem Feld, das nicht in Anführungszeichen "
                                "steht")
                     .arg(where(line)));
        field += c;
        atFieldStart = false;
        ++i;
    }
    if (!atFieldStart || !record.isEmpty())
        endRecord();
    return records;
}

} // namespace

QByteArray csvRecord(const QStringList& fields) {
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        QString field = fields[i];
        if (needsQuotes(field))
            field = u'"' + field.replace(u'"', QLatin1String("\"\"")) + u'"';
        out += field.toUtf8();
    }
    return out + "\r\n";
}

SourceTable readCsvTable(const QString& path, const QString& idColumn) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Die Datei '%1' lässt sich nicht lesen: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Die Datei '%1' lässt sich nicht lesen: %2").arg(path, file.errorString()));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        fail(QStringLiteral("Die Datei '%1' ist kein UTF-8-Text; speichern Sie sie als „CSV UTF-8“.").arg(path));
    bytes.clear();
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    const QString name = QFileInfo(path).fileName();
    std::vector<qint64> lines;
    std::vector<QStringList> records = parse(text, name, lines);
    if (records.empty())
        fail(QStringLiteral("Die Datei '%1' ist leer; erwartet wird eine Kopfzeile mit den Spaltennamen.").arg(path));

    SourceTable table;
    table.name = name;
    const QStringList& header = records.front();
    int idAt = -1;
    for (int c = 0; c < header.size(); ++c) {
        const bool id = idAt < 0 && header[c].trimmed().compare(idColumn, Qt::CaseInsensitive) == 0;
        if (id)
            idAt = c;
        table.columns.push_back({header[c].trimmed(), id ? SourceColumn::WholeNumber : SourceColumn::Text,
                                 id ? QStringLiteral("Zahl") : QStringLiteral("Text")});
    }
    table.rows.reserve(records.size() - 1);
    for (size_t r = 1; r < records.size(); ++r) {
        const QStringList& record = records[r];
        if (record.size() != header.size())
            fail(QStringLiteral("%1, Zeile %2: %3 Felder, die Kopfzeile hat %4; nichts wurde importiert.")
                     .arg(name)
                     .arg(lines[r])
                     .arg(record.size())
                     .arg(header.size()));
        std::vector<QVariant> row;
        row.reserve(size_t(record.size()));
        for (int c = 0; c < record.size(); ++c) {
            if (c == idAt) {
                bool number = false;
                const qlonglong id = record[c].trimmed().toLongLong(&number);
                row.push_back(number ? QVariant(id) : QVariant());
            } else {
                row.push_back(record[c].isEmpty() ? QVariant() : QVariant(record[c]));
            }
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}
