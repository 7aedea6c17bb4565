/*
 * Checks engine::columnFromDeclaration, which turns a column's declared type from the schema and
 * whether it is the primary key into a Column with a type, a size and an autoIncrement flag. Text
 * types with a usable length in parentheses become Text of that size, tolerating case and spaces;
 * spellings without a usable length fall back to Memo; number types map to Long or Integer.
 */
#include <QtTest>

#include "engine/Column.h"

// What a column's declared type in the file's schema makes of it.
class TestColumn : public QObject {
    Q_OBJECT

private slots:
    void declaredTypes_data() {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<bool>("primaryKey");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        // The data table holds types as ints, so the enum values are cast here and cast again when
        // compared.
        const int text = int(engine::ColumnType::Text), memo = int(engine::ColumnType::Memo),
                  whole = int(engine::ColumnType::Long), small = int(engine::ColumnType::Integer);
        QTest::newRow("varchar") << "VARCHAR(50)" << false << text << 50;
        QTest::newRow("lower case, spaces") << " varchar ( 255 ) " << false << text << 255;
        QTest::newRow("nvarchar") << "NVARCHAR(20)" << false << text << 20;
        QTest::newRow("char") << "CHAR(3)" << false << text << 3;
        QTest::newRow("nchar") << "NCHAR(4)" << false << text << 4;
        QTest::newRow("text with a length") << "TEXT(80)" << false << text << 80;
        QTest::newRow("character varying") << "CHARACTER VARYING(100)" << false << text << 100;
        QTest::newRow("text") << "TEXT" << false << memo << 0;
        QTest::newRow("memo") << "MEMO" << false << memo << 0;
        // An empty, negative or unclosed length, digits other than ASCII, or an unknown multi-word
        // spelling all give Memo instead of Text.
        QTest::newRow("no length") << "VARCHAR()" << false << memo << 0;
        QTest::newRow("negative length") << "VARCHAR(-5)" << false << memo << 0;
        QTest::newRow("unclosed") << "VARCHAR(5" << false << memo << 0;
        QTest::newRow("other digits") << "VARCHAR(\u0665)" << false << memo << 0;
        QTest::newRow("another word") << "CHAR VARYING(5)" << false << memo << 0;
        // INTEGER as key and BIGINT both give Long of size 4; SMALLINT gives Integer of size 2.
        QTest::newRow("key") << "INTEGER" << true << whole << 4;
        QTest::newRow("whole number") << "BIGINT" << false << whole << 4;
        QTest::newRow("small number") << "SMALLINT" << false << small << 2;
        QTest::newRow("unknown") << "BLOB" << false << memo << 0;
    }

    void declaredTypes() {
        QFETCH(QString, declared);
        QFETCH(bool, primaryKey);
        QFETCH(int, type);
        QFETCH(int, size);
        const engine::Column c = engine::columnFromDeclaration("Feld", declared, primaryKey, {});
        QCOMPARE(int(c.type), type);
        // Sizes of Memo columns are not compared, so the 0 in those rows is never checked.
        if (type != int(engine::ColumnType::Memo))
            QCOMPARE(c.size, size);
        // Comparing with primaryKey also asserts that the flag stays off on every non-key row.
        QCOMPARE(c.autoIncrement, primaryKey);
    }
};

QTEST_GUILESS_MAIN(TestColumn)
#include "tst_column.moc"
