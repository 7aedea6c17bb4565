/*
 * Checks the layering of the source tree by reading every header and source file under src/ and
 * collecting its quoted includes. includes() gathers file and target pairs, and the three slots
 * judge them against m_order. The set of top-level folders must equal the list. A target must
 * start with a known room no higher than the including file's room. No two files may name each
 * other. Both sides are paths relative to src/, so a mutual pair is found only when an include
 * spells the other file's path the way the iterator sees it.
 */
#include <QtTest>

// The rooms of the source: each folder under src/ is one concept, and a file
// includes only its own room's headers and those of rooms below it, each
// named with its room. A room's place in this list is its height.
class TestRooms : public QObject {
    Q_OBJECT

    const QStringList m_order{"libraries",  "crypto",   "engine",   "files",     "stores",   "sqlite",
                              "postgres",   "database", "dataset",  "suppliers", "settings", "passwords",
                              "datamodule", "desktop",  "controls", "window",    "app"};

    struct Include {
        QString file; // relative to src/
        QString target;
    };

    // Walks src/ and all its subfolders. A file that cannot be opened is skipped without a report,
    // so it adds no pairs.
    static QList<Include> includes() {
        QList<Include> out;
        const QDir src(QStringLiteral(SOURCE_DIR "/src"));
        QDirIterator it(src.path(), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        // Only lines that begin exactly with #include and a double quote count. MultilineOption
        // makes ^ match at each line start, so angle-bracket includes and indented ones are left
        // out.
        static const QRegularExpression quoted(QStringLiteral("^#include \"([^\"]+)\""),
                                               QRegularExpression::MultilineOption);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = quoted.globalMatch(text); m.hasNext();)
                out << Include{src.relativeFilePath(path), m.next().captured(1)};
        }
        return out;
    }

private slots:
    void everyFolderIsARoom() {
        const QStringList folders =
            QDir(QStringLiteral(SOURCE_DIR "/src")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(QSet<QString>(folders.begin(), folders.end()), QSet<QString>(m_order.begin(), m_order.end()));
    }

    void nothingReachesUpAndEveryIncludeNamesItsRoom() {
        QStringList wrong;
        for (const Include& i : includes()) {
            // Take "engine/X.cpp" including "window/Y.h": the room is engine at height 2 and the
            // target is window at height 15, so 15 > 2 is reported. An include within the same
            // room has equal heights and passes.
            const QString room = i.file.section(u'/', 0, 0);
            const QString target = i.target.section(u'/', 0, 0);
            if (i.target == QLatin1String("Version.h"))
                continue; // made by the build
            if (!i.target.contains(u'/') || !m_order.contains(target))
                wrong << i.file + " names no room: " + i.target;
            else if (m_order.indexOf(target) > m_order.indexOf(room))
                wrong << i.file + " reaches up to " + i.target;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }

    void noTwoFilesIncludeEachOther() {
        QSet<QString> edges;
        for (const Include& i : includes())
            edges.insert(i.file + u'>' + i.target);
        QStringList mutual;
        // Each mutual pair is found from both of its edges, so it is listed twice. A file that
        // includes itself counts as well.
        for (const QString& edge : std::as_const(edges)) {
            const QString from = edge.section(u'>', 0, 0), to = edge.section(u'>', 1);
            if (edges.contains(to + u'>' + from))
                mutual << from + " <-> " + to;
        }
        QVERIFY2(mutual.isEmpty(), qPrintable(mutual.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestRooms)
#include "tst_rooms.moc"
