/*
 * Drives the supplier window through WindowFixture and reads back suppliers::accessRecords after
 * each step. One data-driven slot maps each way of showing or copying a field to the record it
 * must leave, or to none. The other slots check two cases. A record held up by a colleague's open
 * write transaction is written together with the next one. Restoring a deleted entry is recorded
 * under the ID the restore returns.
 */
#include "WindowFixture.h"
#include "WindowParts.h"
#include "suppliers/AccessLog.h"
#include "suppliers/SupplierHistory.h"

// What the window records of who looked: one line for each showing or copying of a secret, none for the rest.
class TestAccessRecords : public QObject {
    Q_OBJECT

    static std::vector<suppliers::AccessRecord> lines(const WindowFixture& f) {
        // Opens a new connection on each call and reads the records stored so far.
        return suppliers::accessRecords(*f.module.db.connect());
    }

private slots:
    void initTestCase() {
        if (TestDb::onServer())
            LIEFERANTEN_REQUIRE_TEST_SERVER();
    }

    void eachLookIsRecorded_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("what"); // empty: nothing recorded
        QTest::newRow("double click on the password") << "dblclick" << suppliers::access::passwordShown;
        QTest::newRow("the eye while typing") << "eye" << suppliers::access::passwordShown;
        QTest::newRow("copying the password") << "password" << suppliers::access::passwordCopied;
        QTest::newRow("copying the user name") << "user" << suppliers::access::userCopied;
        QTest::newRow("copying the one-time code") << "code" << suppliers::access::codeCopied;
        QTest::newRow("copying the customer number") << "kdnr" << QString();
        QTest::newRow("copying the e-mail address") << "email" << QString();
    }
    void eachLookIsRecorded() {
        QFETCH(QString, action);
        QFETCH(QString, what);
        WindowFixture f{{"Alpha", "K1", "einkauf", "geheim", "a@example.com", "", "", "GEZDGNBVGY3TQOJQ"}};
        // The fixture holds only Alpha, so this single-row query gives Alpha's ID to compare with
        // the record's entry.
        const qint64 alpha = f.module.db.scalar("SELECT \"ID\" FROM \"Lieferanten\"").toLongLong();
        if (action == "dblclick") {
            QTest::mouseDClick(parts::edkennwort(f.window), Qt::LeftButton);
            // One box shown proves that the double click really displayed the password before the
            // record is checked.
            QCOMPARE(f.boxes.shown.size(), 1);
        } else if (action == "eye") {
            auto* field = parts::edkennwort(f.window);
            field->setFocus();
            QTRY_VERIFY(field->hasFocus());
            // The eye only works on typed text, so "-neu" is typed first. Ctrl+Shift+K then
            // reveals it, and the Normal echo mode confirms that the reveal happened.
            f.type(field, "-neu");
            QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(field->echoMode(), QLineEdit::Normal);
        } else {
            const QHash<QString, QToolButton*> buttons{{"password", parts::copyPasswordButton(f.window)},
                                                       {"user", parts::copyLogonButton(f.window)},
                                                       {"code", parts::copyCodeButton(f.window)},
                                                       {"kdnr", parts::copyKdnrButton(f.window)},
                                                       {"email", parts::copyEmailButton(f.window)}};
            // Every action in the data besides dblclick and eye is a key of this hash, so value()
            // finds a button for each row that reaches here.
            buttons.value(action)->click();
        }
        const auto recorded = lines(f);
        if (what.isEmpty()) {
            QVERIFY(recorded.empty());
            return;
        }
        // Exactly one record: the action left no second line.
        QCOMPARE(recorded.size(), size_t(1));
        QCOMPARE(recorded[0].what, what);
        QCOMPARE(recorded[0].entry, alpha);
        QCOMPARE(recorded[0].firma, QStringLiteral("Alpha"));
    }

    // A line that cannot be written now is written with the next one: none is lost while the file is busy.
    void aLineThatMustWaitIsNotLost() {
        if (TestDb::onServer())
            QSKIP("the file's write lock; the server's outage is the outage tests' matter");
        WindowFixture f{{"Alpha", "K1", "einkauf", "geheim"}};
        {
            auto holder = f.module.db.connect();
            // While this transaction lives on the holder connection, the window's write of the
            // record cannot go through. Leaving the block ends the transaction.
            engine::WriteTransaction held(holder->connection()); // a colleague writing for long
            parts::copyPasswordButton(f.window)->click();
        }
        // Releasing the lock alone writes nothing; the held line waits for the window's next
        // record.
        QVERIFY(lines(f).empty());
        parts::copyLogonButton(f.window)->click();
        const auto recorded = lines(f);
        // Both lines arrive with the second copy. The list gives the later user-name copy first
        // and the earlier password copy second.
        QCOMPARE(recorded.size(), size_t(2));
        QCOMPARE(recorded[1].what, suppliers::access::passwordCopied);
        QCOMPARE(recorded[0].what, suppliers::access::userCopied);
    }

    // An entry brought back from the history is recorded under its new ID.
    void aRestoreIsRecorded() {
        WindowFixture f{{"Alpha", "K1", "einkauf", "geheim"}, {"Beta"}};
        QVERIFY(f.table().locate("Firma", "Alpha", true, true));
        // Removing Alpha adds no record; only the restore below adds one.
        QCOMPARE(messageOf([&] { f.table().remove(); }), QString()); // kept in the history as deleted
        const auto deleted = f.module.data->deletedEntries();
        QCOMPARE(deleted.size(), size_t(1));
        qint64 id = 0;
        QCOMPARE(messageOf([&] { id = f.module.data->restoreAsNewEntry(deleted[0].version); }), QString());
        const auto recorded = lines(f);
        QCOMPARE(recorded.size(), size_t(1));
        QCOMPARE(recorded[0].what, suppliers::access::restored);
        // The record points at the ID that restoreAsNewEntry returned, not at Alpha's old one.
        QCOMPARE(recorded[0].entry, id);
    }
};

LIEFERANTEN_GUI_TEST_MAIN(TestAccessRecords)
#include "tst_accessrecords.moc"
