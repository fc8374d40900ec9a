// The journal's statements one by one, on a real journal file: what each returns for a row that
// is there, for one that is not, and when the journal cannot be written.

#include "filesizelimit.h"
#include "journal/journalbackup.h"
#include "journal/journalstore.h"
#include "journalreader.h"
#include "logcapture.h"
#include "sampledata.h"
#include "testworld.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QThread>
#include <QtTest>

#include <functional>

namespace {
// Runs one statement on the row; true when the statement found or changed it.
using Statement = std::function<bool(JournalStore &, int id)>;

// Pairs a statement with the label that names its data-driven test rows, so one list of statements
// feeds both the row-there and no-such-row cases.
struct NamedStatement
{
    // Plain C string because QTest::addRow formats the row name printf-style with %s.
    const char *name;
    Statement run;
};

// A journal with two rows; row 1 waits for the answer to "print-1.txt".
void prepareJournal(JournalStore &store)
{
    // open() must succeed before anything is inserted; on a fresh journal the two inserts are
    // expected to get ids 1 and 2, which the tests rely on by treating 1 as present and 99 as
    // absent.
    QVERIFY(store.open());
    QCOMPARE(store.insert(SampleData::record(QStringLiteral("Contact"), 11), QDate(2023, 3, 15)),
             std::optional<int>(1));
    QCOMPARE(store.insert(SampleData::record(QStringLiteral("Unistream"), 12), QDate(2023, 3, 16)),
             std::optional<int>(2));
    // Giving row 1 a check file name is what makes awaitingAnswer list it and lets saveFiskalInfo
    // find it by that name later.
    QVERIFY(store.setFiskalCheckFName(1, QStringLiteral("print-1.txt")));
}

// Every column of every row, to see that nothing changed.
QList<QVariantList> everything()
{
    // Read through a JournalReader separate from the store under test; ordering by id makes two
    // snapshots comparable with ==.
    return JournalReader().select(QStringLiteral("SELECT * FROM transactions ORDER BY id"));
}

// Statements that read or write one row, each reporting true only when row id exists, so every
// entry yields two data rows below.
QList<NamedStatement> readsAndWrites()
{
    return {
            {"setFiskalCheckFName",
             [](JournalStore &s, int id) { return s.setFiskalCheckFName(id, "print-new.txt"); }},
            {"markPrinted", [](JournalStore &s, int id) { return s.markPrinted(id, true); }},
            {"fiskalMark", [](JournalStore &s, int id) { return s.fiskalMark(id).has_value(); }},
            {"fiskalDocId", [](JournalStore &s, int id) { return s.fiskalDocId(id).has_value(); }},
            {"command", [](JournalStore &s, int id) { return s.command(id).has_value(); }},
            {"row", [](JournalStore &s, int id) { return s.row(id).has_value(); }},
            {"saveFiskalInfo",
             [](JournalStore &s, int id) {
                 // saveFiskalInfo finds its row by check file name, so the name is built from the
                 // id: id 1 gives print-1.txt, which row 1 has, while 99 gives print-99.txt, which
                 // no row has, so the result is nullopt rather than 99 and the lambda returns
                 // false.
                 return s.saveFiskalInfo(QStringLiteral("print-%1.txt").arg(id), "15", "405")
                         == std::optional<int>(id);
             }},
    };
}

// Each returns true when its write went into the journal.
QList<NamedStatement> writes()
{
    // Run against a locked journal: each must fail while another connection holds the lock and
    // succeed once it is released; insert and clear ignore the id.
    return {
            {"insert",
             [](JournalStore &s, int) {
                 // Record number 13 differs from both prepared rows, so a successful insert adds a
                 // third row and changes the snapshot.
                 return s.insert(SampleData::record("Contact", 13), QDate(2023, 3, 17)).has_value();
             }},
            {"setFiskalCheckFName",
             [](JournalStore &s, int id) { return s.setFiskalCheckFName(id, "print-new.txt"); }},
            {"markPrinted", [](JournalStore &s, int id) { return s.markPrinted(id, true); }},
            {"saveFiskalInfo",
             [](JournalStore &s, int id) {
                 const std::optional<int> row = s.saveFiskalInfo("print-1.txt", "15", "405");
                 // Counts as written only when the row id comes back and no failure was recorded
                 // alongside it.
                 return row == std::optional<int>(id) && s.failures().isEmpty();
             }},
            {"clear", [](JournalStore &s, int) { return s.clear(); }},
    };
}
} // namespace

// Registers the std::function type with the meta-type system so QTest::addColumn and QFETCH can
// carry it in test data.
Q_DECLARE_METATYPE(Statement)

class TestJournalStore : public QObject
{
    Q_OBJECT
private slots:
    // Each *_data slot fills the table that QtTest runs its same-named test against, once per row.
    void statementOnRow_data();
    void statementOnRow();
    void valuesOfRows();
    void lockedJournalWritesNothing_data();
    void lockedJournalWritesNothing();
    void unopenedStoreDoesNothing();
    void missingIndexesComeBack();
    void connectionGoesWithStoreOnItsThread();
    void clearKeepsACopyFirst_data();
    void clearKeepsACopyFirst();
};

void TestJournalStore::statementOnRow_data()
{
    QTest::addColumn<Statement>("statement");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("found");
    for (const NamedStatement &s : readsAndWrites()) {
        // Row 99 is never inserted by prepareJournal, so it stands for a missing row; N statements
        // give 2N cases.
        QTest::addRow("%s, row there", s.name) << s.run << 1 << true;
        QTest::addRow("%s, no such row", s.name) << s.run << 99 << false;
    }
}

void TestJournalStore::statementOnRow()
{
    QFETCH(Statement, statement);
    QFETCH(int, id);
    QFETCH(bool, found);
    TestWorld world;
    JournalStore store;
    prepareJournal(store);
    // The snapshot is taken after preparation, so only the statement under test can make later
    // reads differ.
    const QList<QVariantList> before = everything();
    // Capture begins after preparation, so only messages from the statement itself are checked for
    // critical entries.
    LogCapture log;
    QCOMPARE(statement(store, id), found);
    // A missing row is no failure: the statement ran.
    QCOMPARE(store.failures().size(), 0);
    QCOMPARE(log.messages(QtCriticalMsg), QStringList());
    // Only the missing-row case requires no change; for a present row the writing statements are
    // expected to alter it.
    if (!found)
        QCOMPARE(everything(), before);
}

void TestJournalStore::valuesOfRows()
{
    TestWorld world;
    JournalStore store;
    prepareJournal(store);
    QCOMPARE(store.command(1), std::optional<QString>("cmd-11"));
    // NULL columns of a row that is there read as empty text.
    QCOMPARE(store.fiskalMark(1), std::optional<QString>(QString()));
    QCOMPARE(store.transactionCount(), std::optional<int>(2));
    QCOMPARE(store.awaitingAnswer(), QStringList({"print-1.txt"}));
    // The check depends on provider as well as number: 12 belongs to row 2, while 11 is held by
    // row 1 under another provider and does not count.
    QVERIFY(store.isUnistreamTaken(12));
    QVERIFY(!store.isUnistreamTaken(11)); // a Contact operation with that number
    std::optional<JournalStore::Row> row = store.row(2);
    QVERIFY(row);
    QCOMPARE(row->id, 2);
    QCOMPARE(row->provider, QStringLiteral("Unistream"));
    QCOMPARE(row->trId, qint64(12));
    // isPrinted reads as an integer and is 0 for a newly inserted row.
    QCOMPARE(row->isPrinted, 0);

    // Saving by file name returns the id of the row it updated, fills both fiscal fields and takes
    // the row out of awaitingAnswer.
    QCOMPARE(store.saveFiskalInfo("print-1.txt", "15", "405"), std::optional<int>(1));
    QCOMPARE(store.fiskalMark(1), std::optional<QString>("405"));
    QCOMPARE(store.fiskalDocId(1), std::optional<QString>("15"));
    QCOMPARE(store.awaitingAnswer(), QStringList());
    QVERIFY(store.markPrinted(2, true));
    QCOMPARE(store.row(2)->isPrinted, 1);

    // After clear the count is 0 and the next insert gets id 1 again, so ids restart rather than
    // continue from 2.
    QVERIFY(store.clear());
    QCOMPARE(store.transactionCount(), std::optional<int>(0));
    QCOMPARE(store.insert(SampleData::record("Contact", 1), QDate(2023, 3, 15)),
             std::optional<int>(1));
}

void TestJournalStore::lockedJournalWritesNothing_data()
{
    QTest::addColumn<Statement>("statement");
    for (const NamedStatement &s : writes())
        QTest::newRow(s.name) << s.run;
}

void TestJournalStore::lockedJournalWritesNothing()
{
    QFETCH(Statement, statement);
    TestWorld world;
    {
        // The journal is prepared by a store in an inner scope, which is destroyed before the
        // store under test opens the same file.
        JournalStore first;
        prepareJournal(first);
    }
    JournalStore store(100);
    // Opened before the lock is taken, so open() itself is not held up.
    QVERIFY(store.open());
    const QList<QVariantList> before = everything();

    // Another connection holds the write lock; this store waits 100 ms for it, then gives up.
    // (A lock stops every user, root too, where file permissions would not.)
    JournalReader other;
    // BEGIN IMMEDIATE takes the write lock at once, so writers on other connections get a busy
    // error until the ROLLBACK.
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    QVERIFY(!statement(store, 1));
    QVERIFY(!store.failures().isEmpty());
    // A failure entry carries both the reason text, which must mention the lock, and the statement
    // that failed.
    QVERIFY2(store.failures().first().reason.contains(QStringLiteral("locked")),
             qPrintable(store.failures().first().reason));
    QVERIFY(!store.failures().first().statement.isEmpty());
    // Rolling back releases the lock without changing anything, so the snapshot must still equal
    // the earlier one.
    other.exec(QStringLiteral("ROLLBACK"));
    QCOMPARE(everything(), before);

    // The same statement goes through once the lock is gone.
    QVERIFY(statement(store, 1));
    // failures() is empty again after the retry, so the earlier failure is not kept once a
    // statement succeeds.
    QCOMPARE(store.failures().size(), 0);
    QVERIFY(everything() != before);
}

void TestJournalStore::unopenedStoreDoesNothing()
{
    TestWorld world;
    // A plain file named blocker is created and HOME is pointed beneath it, so no folder can be
    // made under that HOME; this is how open() is made to fail here.
    QFile blocker(world.root() + QStringLiteral("/blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("HOME", QFile::encodeName(world.root() + QStringLiteral("/blocker/home")));
    // Connection count before the store exists, so the test can check that each failed open adds
    // one name and that destruction removes all of them.
    const int names = QSqlDatabase::connectionNames().size();
    {
        JournalStore store;
        QVERIFY(!store.open());
        QVERIFY(!store.isOpen());
        QCOMPARE(store.failures().size(), 1);
        QVERIFY(!store.failures().first().reason.isEmpty());
        // Each attempt under a name of its own.
        QVERIFY(!store.open());
        QCOMPARE(QSqlDatabase::connectionNames().size(), names + 2);

        // On an unopened store every call returns its empty result, nullopt, false or an empty
        // list, and records failures instead of touching a database.
        QCOMPARE(store.insert(SampleData::record("Contact", 1), QDate(2023, 3, 15)), std::nullopt);
        QVERIFY(!store.createTable());
        QVERIFY(!store.setFiskalCheckFName(1, "print-1.txt"));
        QCOMPARE(store.transactionCount(), std::nullopt);
        QCOMPARE(store.awaitingAnswer(), QStringList());
        QCOMPARE(store.row(1), std::nullopt);
        QVERIFY(!store.failures().isEmpty());
    }
    // Every name goes with the store.
    QCOMPARE(QSqlDatabase::connectionNames().size(), names);
}

void TestJournalStore::missingIndexesComeBack()
{
    TestWorld world;
    {
        JournalStore first;
        QVERIFY(first.open());
    }
    // Lists indexes whose names start with trans (LIKE's _ also matches any one character), sorted
    // and joined by commas so a single string comparison covers them.
    const QString indexes = QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM "
                                           "sqlite_master WHERE type='index' "
                                           "AND name LIKE 'trans_%' ORDER BY name)");
    // The six indexes a freshly opened journal has.
    const QString all = QStringLiteral("trans_alter_control,trans_awaiting_answer,trans_date,"
                                       "trans_id_desc,trans_provider_tr_id,trans_summa");
    {
        JournalReader reader;
        QCOMPARE(reader.value(indexes).toString(), all);
        // Two indexes are dropped through another connection, so the next open has to notice they
        // are gone.
        reader.exec(QStringLiteral("DROP INDEX trans_id_desc"));
        reader.exec(QStringLiteral("DROP INDEX trans_awaiting_answer"));
    }
    LogCapture log;
    JournalStore store;
    QVERIFY(store.open());
    QCOMPARE(store.failures().size(), 0);
    // Exactly one Create table debug message: opening a journal with missing indexes goes through
    // table creation once.
    QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Create table")), 1);
    QCOMPARE(JournalReader().value(indexes).toString(), all);
    // The index on id is left alone when it is there.
    QVERIFY(store.createTable());
    QCOMPARE(log.messages(QtCriticalMsg), QStringList());
}

void TestJournalStore::connectionGoesWithStoreOnItsThread()
{
    TestWorld world;
    LogCapture log;
    const QStringList before = QSqlDatabase::connectionNames();
    QStringList whileOpen;
    bool opened = false;
    // The store is created, opened and destroyed inside the worker thread, so its connection
    // exists only on that thread.
    QScopedPointer<QThread> thread(QThread::create([&] {
        JournalStore store;
        opened = store.open();
        // Taken while the store is still alive, to see its one extra connection name.
        whileOpen = QSqlDatabase::connectionNames();
    }));
    thread->start();
    // Waits at most 10 seconds, so a hang fails the test instead of blocking it.
    QVERIFY(thread->wait(10000));
    QVERIFY(opened);
    QCOMPARE(whileOpen.size(), before.size() + 1);
    // Once the thread ends, the names match the starting list exactly, so the store's connection
    // was removed.
    QCOMPARE(QSqlDatabase::connectionNames(), before);
    // Removed where it was used: no "still in use" or wrong-thread warnings.
    QCOMPARE(log.messages(QtWarningMsg), QStringList());
}

void TestJournalStore::clearKeepsACopyFirst_data()
{
    QTest::addColumn<QString>("fault"); // "", "disk full" or "locked"
    QTest::newRow("copy written, journal emptied") << "";
    QTest::newRow("no room for the copy") << "disk full";
    QTest::newRow("journal locked by another connection") << "locked";
}

void TestJournalStore::clearKeepsACopyFirst()
{
    QFETCH(QString, fault);
    TestWorld world;
    JournalStore store(100);
    prepareJournal(store);
    // A fiscal task goes into a second table, fiscal_tasks, so the backup and the clearing must
    // cover more than transactions.
    FiscalTasks tasks = store.fiscalTasks();
    QVERIFY2(tasks.record(2, FiscalTasks::Kind::Sale, "print-2.txt", "", 150000),
             qPrintable(tasks.lastError()));
    QStringList tables;
    // Table names come from sqlite_master, skipping SQLite's internal sqlite_ tables, so every
    // user table present is compared, not only the two checked next.
    for (const QVariantList &row :
         JournalReader().select("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                                "LIKE 'sqlite_%'"))
        tables << row.at(0).toString();
    QVERIFY(tables.contains("transactions") && tables.contains("fiscal_tasks"));
    // Snapshot of each listed table ordered by rowid, read through whichever reader is passed: the
    // live journal or the copy.
    const auto contents = [&tables](JournalReader &reader) {
        QList<QList<QVariantList>> all;
        for (const QString &table : tables)
            all << reader.select("SELECT * FROM " + table + " ORDER BY rowid");
        return all;
    };
    JournalReader reader;
    const QList<QList<QVariantList>> before = contents(reader);
    // Backup copies are the files in the journal folder matching db_local-*.sqlite, sorted by
    // name.
    const auto copies = [] {
        return QDir(JournalStore::journalFolder())
                .entryList({"db_local-*.sqlite"}, QDir::Files, QDir::Name);
    };

    JournalBackup::Outcome done;
    JournalReader other;
    if (fault == "locked")
        other.exec("BEGIN IMMEDIATE");
    {
        std::unique_ptr<FileSizeLimit> full;
        if (fault == "disk full") {
            // A size limit of 0 makes writing the copy fail; where the limit cannot be set, the
            // case is skipped with the reason it gives.
            full = std::make_unique<FileSizeLimit>(0);
            if (!full->isActive())
                QSKIP(qPrintable(full->why()));
        }
        // The limit lives only in this block, so it is lifted before the checks below read any
        // files.
        done = JournalBackup::backUpAndClear(&store);
    }
    if (fault == "locked")
        other.exec("ROLLBACK");

    if (!fault.isEmpty()) {
        QVERIFY(!done.cleared);
        QVERIFY2(!done.reason.isEmpty(), qPrintable(fault));
        QCOMPARE(contents(reader), before);
        QCOMPARE(copies(), QStringList()); // no partial copy is left to be taken for a whole one
        return;
    }
    QVERIFY2(done.cleared, qPrintable(done.reason));
    // Exactly one copy exists, and it is the file the outcome names.
    QCOMPARE(copies(), QStringList {QFileInfo(done.backup).fileName()});
    JournalReader copy(done.backup);
    QCOMPARE(contents(copy), before);
    // The search index's own tables keep its structure, not rows; the journal stays itself.
    for (const QString &table : tables) {
        if (!table.startsWith("journal_search_") && table != "journal_identity")
            QVERIFY2(reader.select("SELECT * FROM " + table).isEmpty(), qPrintable(table));
    }
    // The identity row is the same in the journal and in the copy, so clearing keeps the journal's
    // identity.
    QCOMPARE(reader.select("SELECT id FROM journal_identity"),
             copy.select("SELECT id FROM journal_identity"));
    // The next copy the same second gets a name of its own.
    QVERIFY(JournalBackup::nameFor(JournalStore::journalFile(), QDateTime::currentDateTime())
            != done.backup);
}

QTEST_MAIN(TestJournalStore)
#include "tst_journalstore.moc"
