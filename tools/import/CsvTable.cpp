/*
 * Reads and writes CSV text. readCsvTable gets the file's text through csvText, which tries UTF-8
 * and falls back to Windows-1252. separatorOf picks the separator from the header line. parse
 * splits the text into records and notes the line each record starts on, calling readQuoted for
 * quoted fields. rowOf then turns every record after the header into typed values. csvRecord is
 * the writing side and quotes fields by the same rules that parse reads them. Every fault ends in
 * fail with the file name and line.
 */
#include "CsvTable.h"
#include "ToolFailure.h"

#include <QFile>
#include <QFileInfo>
#include <functional>

#include <QStringDecoder>
#include <stdexcept>

namespace {

bool needsQuotes(const QString& field, QChar separator) {
    for (const QChar c : field)
        if (c == separator || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    // A field with a blank at either end is quoted so the blank stays visible; an empty field is
    // never quoted.
    return !field.isEmpty() && (field.front().isSpace() || field.back().isSpace());
}

// The records of the text; `lines` the line each record starts on.
// A field in quotes from the quote at `i`, "" standing for one quote, into `field`; where it ends.
qsizetype readQuoted(const QString& text, qsizetype i, QString& field, qint64& line,
                     const std::function<QString(qint64)>& where) {
    // The line the quote opened on, so an unclosed field is reported where it starts, not at the
    // end of the text.
    const qint64 opened = line;
    const qsizetype n = text.size();
    for (++i;;) {
        if (i >= n)
            fail(QStringLiteral("%1: das Anführungszeichen, das hier ein Feld öffnet, wird nie geschlossen")
                     .arg(where(opened)));
        if (text[i] == u'"') {
            // A doubled quote is one literal quote: "a""b" gives a"b.
            if (i + 1 < n && text[i + 1] == u'"') {
                field += u'"';
                i += 2;
                continue;
            }
            // Returns the index just past the closing quote; the caller checks what follows it.
            return i + 1;
        }
        // Only LF advances the line, so a CR LF inside quotes counts once and a lone CR not at
        // all.
        if (text[i] == u'\n')
            ++line;
        field += text[i++];
    }
}

std::vector<QStringList> parse(const QString& text, QChar separator, const QString& file, std::vector<qint64>& lines) {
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
        // A quote opens a quoted field only at a field's start; anywhere else it fails below.
        if (atFieldStart && c == u'"') {
            i = readQuoted(text, i, field, line, where);
            // After a closing quote only a separator, a line end or the end of the text may
            // follow: "ab"c fails.
            if (i < n && text[i] != separator && text[i] != u'\n' && text[i] != u'\r')
                fail(QStringLiteral("%1: nach dem schließenden Anführungszeichen eines Felds folgt weder ein "
                                    "Trennzeichen noch das Zeilenende")
                         .arg(where(line)));
            atFieldStart = false;
            continue;
        }
        if (c == separator) {
            record << field;
            field.clear();
            atFieldStart = true;
            ++i;
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            endRecord();
            // CR LF is taken as one line break, as are a lone CR and a lone LF.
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
    // Ends a last record that has no line break after it. For "a," the loop leaves record ["a"]
    // and an empty field, giving ["a", ""]. A text ending in a line break leaves both empty and
    // adds nothing.
    if (!atFieldStart || !record.isEmpty())
        endRecord();
    return records;
}

// The separator of the header line: the one of comma, semicolon and tab it holds most of, outside quotes.
QChar separatorOf(const QString& text) {
    int commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"') {
            // A doubled quote toggles twice and so leaves the state unchanged.
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        // Stops at the first line end outside quotes, so only the header line is counted.
        if (c == u'\n' || c == u'\r')
            break;
        commas += c == u',';
        semicolons += c == u';';
        tabs += c == u'\t';
    }
    // Ties go to the comma, except that semicolons beat an equal number of tabs. "a;b,c" has one
    // of each and gives a comma; a header with no separator gives a comma too.
    if (semicolons > commas && semicolons >= tabs)
        return u';';
    return tabs > commas ? u'\t' : u',';
}

// Windows-1252, as a German spreadsheet program saves "CSV" by default: Latin-1
// but for the characters at 0x80 to 0x9F (€, „, “, –, ...).
QString fromWindows1252(const QByteArray& bytes) {
    static constexpr char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                          0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // One UTF-16 unit per byte, since every mapped character fits in one.
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = uchar(bytes[i]);
        // Only bytes 0x80 to 0x9F go through the table, with byte 0x80 at index 0; all other bytes
        // keep their value as the code point.
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return text;
}

} // namespace

QByteArray csvRecord(const QStringList& fields, QChar separator) {
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += QString(separator).toUtf8();
        QString field = fields[i];
        if (needsQuotes(field, separator))
            field = u'"' + field.replace(u'"', QLatin1String("\"\"")) + u'"';
        out += field.toUtf8();
    }
    return out + "\r\n";
}

namespace {

// The file's text, from UTF-8 or else Windows-1252 (then with a note), without a byte order mark.
QString csvText(const QString& path, QStringList& notes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Die Datei '%1' lässt sich nicht lesen: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // Catches a read error that happens after a successful open.
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Die Datei '%1' lässt sich nicht lesen: %2").arg(path, file.errorString()));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // One invalid UTF-8 sequence anywhere makes the whole file read as Windows-1252.
    if (utf8.hasError()) {
        text = fromWindows1252(bytes);
        notes << QStringLiteral("'%1' ist kein UTF-8-Text; sie wurde als Windows-1252 gelesen (so speichern deutsche "
                                "Tabellenprogramme „CSV“). Prüfen Sie Umlaute und Sonderzeichen der Einträge.")
                     .arg(QFileInfo(path).fileName());
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// A record's values: the ID column as a number (none where it is not one), an empty text as none.
std::vector<QVariant> rowOf(const QStringList& record, int idAt) {
    std::vector<QVariant> row;
    row.reserve(size_t(record.size()));
    for (int c = 0; c < record.size(); ++c) {
        if (c == idAt) {
            bool number = false;
            // The ID is trimmed before it is read: " 42 " gives 42, while "4a" or an empty field
            // gives null, which readCsvTable's callers treat as missing. Other fields are kept
            // untrimmed.
            const qlonglong id = record[c].trimmed().toLongLong(&number);
            row.push_back(number ? QVariant(id) : QVariant());
        } else {
            row.push_back(record[c].isEmpty() ? QVariant() : QVariant(record[c]));
        }
    }
    return row;
}

} // namespace

SourceTable readCsvTable(const QString& path, const QString& idColumn) {
    const QString name = QFileInfo(path).fileName();
    QStringList notes;
    std::vector<qint64> lines;
    std::vector<QStringList> records;
    {
        const QString text = csvText(path, notes);
        records = parse(text, separatorOf(text), name, lines);
    }
    // A file with only blank lines parses to no records at all.
    if (records.empty())
        fail(QStringLiteral("Die Datei '%1' ist leer; erwartet wird eine Kopfzeile mit den Spaltennamen.").arg(path));

    SourceTable table;
    table.name = name;
    table.notes = notes;
    const QStringList& header = records.front();
    int idAt = -1;
    for (int c = 0; c < header.size(); ++c) {
        // Only the first header that matches `idColumn`, case-insensitively and trimmed, becomes
        // the ID column. Without a match idAt stays -1 and every column is text.
        const bool id = idAt < 0 && header[c].trimmed().compare(idColumn, Qt::CaseInsensitive) == 0;
        if (id)
            idAt = c;
        table.columns.push_back({header[c].trimmed(), id ? SourceColumn::WholeNumber : SourceColumn::Text,
                                 id ? QStringLiteral("Zahl") : QStringLiteral("Text")});
    }
    table.rows.reserve(records.size() - 1);
    for (size_t r = 1; r < records.size(); ++r) {
        // One record with the wrong field count rejects the whole file. lines[r] is the line a
        // record starts on, so a record with line breaks inside quotes is reported at its first
        // line.
        if (records[r].size() != header.size())
            fail(QStringLiteral("%1, Zeile %2: %3 Felder, die Kopfzeile hat %4; nichts wurde importiert.")
                     .arg(name)
                     .arg(lines[r])
                     .arg(records[r].size())
                     .arg(header.size()));
        table.rows.push_back(rowOf(records[r], idAt));
    }
    return table;
}
