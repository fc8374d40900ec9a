// Desks upgrade in place: a journal written by an earlier release opens with every row intact and
// is brought to the current version; one written by a newer release is only read.

#include "filesizelimit.h"
#include "journal/journalbackups.h"
#include "journal/journalidentity.h"
#include "journal/journalschema.h"
#include "journal/journalstore.h"
#include "journalreader.h"
#include "sampledata.h"
#include "testworld.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
// A journal of the first release (1.0.0): nine operations of both sources, seven answered by
// the register, two waiting for their answers.
const QString release100 = QStringLiteral(OSTREL_FIXTURES_DIR "/journal/journal-1.0.0.sqlite");

// Any earlier journal is removed first, since QFile::copy does not overwrite; the owner
// permissions make the copy writable whatever the fixture's own permissions are.
bool placeJournal(const QString &fixture)
{
    QDir().mkpath(JournalStore::journalFolder());
    QFile::remove(JournalStore::journalFile());
    return QFile::copy(fixture, JournalStore::journalFile())
            && QFile::setPermissions(JournalStore::journalFile(),
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Ordered by id so that two snapshots compare row by row.
QList<QVariantList> allRows(JournalReader &reader)
{
    return reader.select(QStringLiteral("SELECT * FROM transactions ORDER BY id"));
}
} // namespace

class TestJournalSchema : public QObject
{
    Q_OBJECT
private slots:
    void earlierReleaseOpensWhole();
    void answerOfEarlierReleaseReachesItsRow();
    void noUpgradeWithoutACopy();
    void newerJournalIsOnlyRead();
    void clearEmptiesEveryTable();
    void identityOutlivesClearing();
    void takenContactOperationsKnownAfterUpgrade();
};

void TestJournalSchema::earlierReleaseOpensWhole()
{
    TestWorld world;
    QList<QVariantList> before;
    {
        // The fixture itself is read and left unchanged; user_version 0 marks the first release's
        // journal.
        JournalReader original(release100);
        QCOMPARE(original.value(QStringLiteral("PRAGMA user_version")).toInt(), 0);
        before = allRows(original);
    }
    QCOMPARE(before.size(), 9);
    // The store opens a copy in the world, so the fixture stays at version 0 for every test.
    QVERIFY(placeJournal(release100));

    JournalStore store;
    QVERIFY(store.open());
    QCOMPARE(store.version(), JournalSchema::currentVersion);
    QVERIFY(!store.isReadOnly());
    QCOMPARE(store.schemaProblem(), QString());
    // The two operations still waiting for an answer in the fixture.
    QCOMPARE(store.awaitingAnswer(),
             QStringList(
                     {"print-2026-12-13_04_13_05_152.txt", "print-2026-12-13_04_13_05_176.txt"}));

    JournalReader reader;
    // After the upgrade every row reads back equal to before.
    QCOMPARE(allRows(reader), before);
    QCOMPARE(reader.value(QStringLiteral("PRAGMA user_version")).toInt(),
             JournalSchema::currentVersion);
    // The fiscal tasks table exists after the upgrade but starts empty.
    QCOMPARE(reader.value(QStringLiteral("SELECT count(*) FROM fiscal_tasks")).toInt(), 0);
    // The journal got its identity, and the file beside it the same.
    const QString id = reader.value(QStringLiteral("SELECT id FROM journal_identity")).toString();
    // The identity is 32 lower-case hex characters, and the file beside the journal holds the same
    // value.
    QVERIFY2(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch(), qPrintable(id));
    QCOMPARE(JournalIdentity::readFile(JournalStore::journalFile()), id);
    // The journal as it was came first into a copy of its own.
    const QList<JournalBackups::Copy> copies = JournalBackups(JournalStore::journalFile()).copies();
    QCOMPARE(copies.size(), 1);
    QVERIFY2(copies.first().path.endsWith("-before-upgrade.sqlite"),
             qPrintable(copies.first().path));
    {
        JournalReader copy(copies.first().path);
        QCOMPARE(copy.value(QStringLiteral("PRAGMA user_version")).toInt(), 0);
        QCOMPARE(allRows(copy), before);
    }

    // Opening again runs no step twice.
    JournalStore again;
    QVERIFY(again.open());
    QCOMPARE(again.schemaProblem(), QString());
    QCOMPARE(allRows(reader), before);
    QCOMPARE(reader.value(QStringLiteral("SELECT count(*) FROM journal_identity")).toInt(), 1);
    QCOMPARE(JournalBackups(JournalStore::journalFile()).copies().size(), 1);
}

void TestJournalSchema::noUpgradeWithoutACopy()
{
    TestWorld world;
    QVERIFY(placeJournal(release100));
    QFile file(JournalStore::journalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    {
        // The test is skipped where the limit cannot be applied, since without it the copy would
        // succeed.
        FileSizeLimit full(0);
        if (!full.isActive())
            QSKIP(qPrintable(full.why()));
        JournalStore store;
        QVERIFY(!store.open());
        QVERIFY(!store.isOpen());
        // Opening fails rather than upgrading without a copy, and the first recorded failure says
        // why.
        QVERIFY2(store.failures().value(0).reason.startsWith("no copy before the upgrade"),
                 qPrintable(store.failures().value(0).reason));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The journal's bytes are unchanged and no copy was left behind.
    QCOMPARE(file.readAll(), bytes);
    file.close();
    QCOMPARE(JournalBackups(JournalStore::journalFile()).copies().size(), 0);
    // With room again, the next open copies and upgrades.
    JournalStore store;
    QVERIFY(store.open());
    QCOMPARE(store.version(), JournalSchema::currentVersion);
    QCOMPARE(JournalBackups(JournalStore::journalFile()).copies().size(), 1);
}

void TestJournalSchema::answerOfEarlierReleaseReachesItsRow()
{
    TestWorld world;
    QVERIFY(placeJournal(release100));
    JournalStore store;
    QVERIFY(store.open());
    // Saving the answer for the second waiting file finds its row, 9; the document number and mark
    // go to that row, which is marked printed.
    QCOMPARE(store.saveFiskalInfo("print-2026-12-13_04_13_05_176.txt", "8", "1234567890"),
             std::optional<int>(9));
    JournalReader reader;
    QCOMPARE(reader.select("SELECT fiskal_mark, fiskal_doc_id, fiskal_check_fname, is_printed "
                           "FROM transactions WHERE id = 9"),
             (QList<QVariantList> {{"1234567890", "8", "", 1}}));
    // Only the other waiting file still lacks an answer.
    QCOMPARE(store.awaitingAnswer(), QStringList({"print-2026-12-13_04_13_05_152.txt"}));
}

void TestJournalSchema::newerJournalIsOnlyRead()
{
    TestWorld world;
    QVERIFY(placeJournal(release100));
    {
        JournalReader writer;
        // A version five above the current one stands for a journal written by a newer release.
        writer.exec(
                QStringLiteral("PRAGMA user_version = %1").arg(JournalSchema::currentVersion + 5));
    }
    QFile file(JournalStore::journalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    {
        // The store is closed at the end of this block, before the file's bytes are compared, so
        // nothing it does on closing is missed.
        JournalStore store;
        QVERIFY(store.open());
        QVERIFY(store.isReadOnly());
        QCOMPARE(store.version(), JournalSchema::currentVersion + 5);
        QVERIFY(!store.schemaProblem().isEmpty());
        QCOMPARE(store.row(1)->provider, QStringLiteral("Unistream"));
        // Every write is refused, insert gives no row and markPrinted fails, each with a recorded
        // failure, while rows can still be read.
        QCOMPARE(store.insert(SampleData::record(QStringLiteral("Contact"), 5), QDate(2024, 1, 2)),
                 std::nullopt);
        QVERIFY(!store.markPrinted(1, false));
        QVERIFY(!store.failures().isEmpty());
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The newer journal's bytes are unchanged by opening, reading and the refused writes.
    QCOMPARE(file.readAll(), bytes);
}

void TestJournalSchema::clearEmptiesEveryTable()
{
    TestWorld world;
    JournalStore store;
    QVERIFY(store.open());
    QCOMPARE(
            store.insert(SampleData::record(QStringLiteral("Contact"), 5), QDate(2024, 1, 2), true),
            std::optional<int>(1));
    // A fiscal task and an auto print are tied to row 1 before clearing.
    QVERIFY(store.fiscalTasks().record(1, FiscalTasks::Kind::Sale, "print-a.txt", "/shared", 100));
    QVERIFY(store.autoPrints().add(1, AutoPrints::What::Slip));
    QVERIFY(store.clear());
    // Ids start again at 1 after clearing, so anything left in the other tables would attach
    // itself to the new row.
    QCOMPARE(store.insert(SampleData::record(QStringLiteral("Contact"), 6), QDate(2024, 1, 2)),
             std::optional<int>(1));
    // The new row 1 inherits nothing of the old one.
    JournalReader reader;
    QCOMPARE(reader.value(QStringLiteral("SELECT count(*) FROM fiscal_tasks")).toInt(), 0);
    QCOMPARE(reader.value(QStringLiteral("SELECT count(*) FROM auto_prints")).toInt(), 0);
    QCOMPARE(store.awaitingAnswer(), QStringList());
}

void TestJournalSchema::identityOutlivesClearing()
{
    TestWorld world;
    JournalStore store;
    QVERIFY(store.open());
    // The identity read from the database matches the file beside the journal and survives clear.
    const QString id = JournalIdentity::read(store.database());
    QCOMPARE(id.size(), 32);
    QCOMPARE(JournalIdentity::readFile(JournalStore::journalFile()), id);
    QVERIFY(store.clear());
    QCOMPARE(JournalIdentity::read(store.database()), id);

    // Another journal put in place: the file follows it.
    JournalStore other;
    QVERIFY(other.open());
    {
        JournalReader writer;
        writer.exec(QStringLiteral("UPDATE journal_identity SET id = 'another'"));
    }
    JournalStore reopened;
    QVERIFY(reopened.open());
    // Opening again rewrites the identity file to follow the value now in the database.
    QCOMPARE(JournalIdentity::readFile(JournalStore::journalFile()), QStringLiteral("another"));
}

void TestJournalSchema::takenContactOperationsKnownAfterUpgrade()
{
    TestWorld world;
    // A journal of the version before operations were known by reference: one Contact row, its
    // file's identity alone.
    {
        JournalStore store;
        QVERIFY(store.open());
    }
    {
        JournalReader writer;
        // Dropping the held rows table, the reference index and three columns, then setting
        // version 5, rebuilds the older layout with one Contact row and one taken hash.
        for (const char *statement :
             {"DROP TABLE held_rows", "DROP INDEX contact_operations_reference",
              "ALTER TABLE contact_operations DROP COLUMN reference",
              "ALTER TABLE contact_operations DROP COLUMN amount_kop",
              "ALTER TABLE contact_operations DROP COLUMN day",
              "INSERT INTO transactions (id, datetime, summa, provider, alter_control) "
              "VALUES (1, '2024-01-02', 1000.5, 'Contact', 'A-7')",
              "INSERT INTO contact_operations (sha256, row_id, taken) VALUES (x'01', 1, 'then')",
              "PRAGMA user_version = 5"})
            writer.exec(QString::fromLatin1(statement));
    }
    JournalStore store;
    QVERIFY(store.open());
    QCOMPARE(store.version(), JournalSchema::currentVersion);
    // The same operation in a file of other bytes is held, naming the row of the first.
    TransactionInfo again = SampleData::record(QStringLiteral("Contact"), 0);
    again.alter_control = QStringLiteral("A-7");
    // 100050 kopecks equals the old row's 1000.5 sum, so with the same control number and day the
    // operation matches row 1 though its hash differs.
    again.amountKop = 100050;
    again.contentSha256 = QByteArray("\x02");
    // The new row 2 is held, naming row 1, and no auto print is queued for it.
    QCOMPARE(store.insert(again, QDate(2024, 1, 2), true), std::optional<int>(2));
    QCOMPARE(store.holds().size(), 1);
    QCOMPARE(store.holds().at(0).sameAs, std::optional<int>(1));
    QCOMPARE(JournalReader().value(QStringLiteral("SELECT count(*) FROM auto_prints")).toInt(), 0);

    // Cleared, the journal still knows both.
    QVERIFY(store.clear());
    again.contentSha256 = QByteArray("\x03");
    // After clearing, row 1 is held again, with sameAs 0 instead of a row id, while the hash of
    // the first operation is still known as taken.
    QCOMPARE(store.insert(again, QDate(2024, 1, 2), true), std::optional<int>(1));
    QCOMPARE(store.holds().size(), 1);
    QCOMPARE(store.holds().at(0).sameAs, std::optional<int>(0));
    QCOMPARE(store.isContactTaken(QByteArray("\x01")), std::optional<bool>(true));
}

QTEST_GUILESS_MAIN(TestJournalSchema)
#include "tst_journalschema.moc"
