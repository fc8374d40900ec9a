// One operation, one row, whatever happens to its file: a Contact file that comes back, a claim
// a crash left behind, two desks on one folder, a journal that cannot take the row.

#include "journal/intake.h"
#include "journal/journalstore.h"
#include "journal/qunistreamdb.h"
#include "journalreader.h"
#include "providers/qcontactprovider.h"
#include "sampledata.h"
#include "settings/settingsstore.h"
#include "testworld.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextCodec>
#include <QThread>
#include <QtTest>

namespace {
// Encodes the sample in the single-byte codepage the operator program writes. The same reference
// always gives the same bytes, which is how a file that comes back is recognised.
QByteArray contactFile(int reference)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(SampleData::contactXml(reference));
}

// Names of the plain files left in the folder, sorted; an empty list means everything was taken.
QStringList leftIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}
} // namespace

class TestIntake : public QObject
{
    Q_OBJECT
private slots:
    void fileThatComesBackIsTakenOnce();
    void claimLeftByCrashIsResumed();
    void twoDesksTakeEachFileOnce();
    void lockedJournalKeepsFile();
    void scanStoredInOneTransaction_data();
    void scanStoredInOneTransaction();
};

void TestIntake::fileThatComesBackIsTakenOnce()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    QUnistreamDB db;
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
    const QString file = world.shared() + QStringLiteral("/op.xml");
    QVERIFY(SampleData::writeWhole(file, contactFile(4242)));
    // The first scan stores the operation and removes its file.
    db.contactProvider()->scan();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(leftIn(world.shared()), QStringList());

    // The operator program writes the same operation again (or the file could not be removed):
    // known by its bytes, it is taken out of the folder and adds nothing.
    QVERIFY(SampleData::writeWhole(file, contactFile(4242)));
    // Same bytes as the stored operation: the file is removed and no row is added.
    db.contactProvider()->scan();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(leftIn(world.shared()), QStringList());
    // Another operation is another row.
    QVERIFY(SampleData::writeWhole(file, contactFile(4243)));
    db.contactProvider()->scan();
    QCOMPARE(stored.size(), 2);
    JournalReader reader;
    QCOMPARE(reader.rows(), 2);
}

void TestIntake::claimLeftByCrashIsResumed()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    QUnistreamDB db;
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
    QVERIFY(SampleData::writeWhole(world.shared() + QStringLiteral("/op.xml"), contactFile(7)));
    db.contactProvider()->scan();
    QCOMPARE(stored.size(), 1);

    // A crash between the commit and the removal leaves this desk's claimed file behind.
    const QString claimed
            = world.shared() + QStringLiteral("/op.xml") + db.contactProvider()->claimSuffix();
    // Same bytes as the operation already stored, so the resumed claim is only cleaned up.
    QVERIFY(SampleData::writeWhole(claimed, contactFile(7)));
    db.contactProvider()->scan();
    QCOMPARE(stored.size(), 1);
    QVERIFY(!QFile::exists(claimed));

    // A claim whose row never made it is taken.
    QVERIFY(SampleData::writeWhole(claimed, contactFile(8)));
    db.contactProvider()->scan();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(leftIn(world.shared()), QStringList());
}

void TestIntake::twoDesksTakeEachFileOnce()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    // 40 files give both threads enough to contend for.
    const int files = 40;
    for (int i = 1; i <= files; ++i) {
        QVERIFY(SampleData::writeWhole(world.shared() + QStringLiteral("/op%1.xml").arg(i),
                                       contactFile(1000 + i)));
    }
    // Two desks scan the folder at the same time; each keeps what it took.
    QMutex mutex;
    QMap<QString, QStringList> taken;
    QList<QContactProvider *> desks;
    QList<QThread *> threads;
    for (const QString &desk : {QStringLiteral("a"), QStringLiteral("b")}) {
        auto *provider = new QContactProvider;
        // Distinct desk ids give distinct claim names, so each desk can tell its own claims from
        // the other's.
        provider->setDeskId(desk);
        // The taker stands in for the journal. It records each operation's alter_control under the
        // mutex, since both threads write to `taken`, and returns true to accept it.
        provider->setTaker([&mutex, &taken, desk](const TransactionInfo &info) {
            QMutexLocker lock(&mutex);
            taken[desk] << info.alter_control;
            return true;
        });
        desks << provider;
        // QThread::create runs one scan per desk on its own thread once started.
        threads << QThread::create([provider] { provider->scan(); });
    }
    for (QThread *thread : qAsConst(threads))
        thread->start();
    for (QThread *thread : qAsConst(threads))
        QVERIFY(thread->wait(30000));
    // The threads are deleted only after both waits succeeded, and the providers after their
    // threads.
    qDeleteAll(threads);
    qDeleteAll(desks);

    // 40 in total and 40 distinct: every file was taken, and none by both desks.
    const QStringList all = taken.value("a") + taken.value("b");
    QCOMPARE(all.size(), files);
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), files);
    QCOMPARE(leftIn(world.shared()), QStringList());
}

void TestIntake::lockedJournalKeepsFile()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    QUnistreamDB db;
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
    QSignalSpy alerts(&db, &QUnistreamDB::sigAlert);
    QVERIFY(SampleData::writeWhole(world.shared() + QStringLiteral("/op.xml"), contactFile(5)));

    {
        // Another program holds the journal's write lock for longer than the program waits.
        QSqlDatabase other
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(JournalStore::journalFile());
        QVERIFY(other.open());
        QSqlQuery lock(other);
        // BEGIN IMMEDIATE takes the write lock at once and holds it until the rollback below.
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        // The store slot is expected to log a critical message when it cannot write.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("slotStoreTransactionOnDB"));
        db.contactProvider()->scan();
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        // The query is released before close so the connection is no longer in use; removeDatabase
        // comes after the scope, when the QSqlDatabase handle is gone too.
        lock = QSqlQuery();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    QCOMPARE(stored.size(), 0);
    // The failed write raises one alert, and no row is announced.
    QCOMPARE(alerts.size(), 1);
    // The operation waits in its (claimed) file.
    QCOMPARE(leftIn(world.shared()).size(), 1);

    // With the lock gone, the next scan stores the waiting operation and empties the folder.
    db.contactProvider()->scan();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(leftIn(world.shared()), QStringList());
    JournalReader reader;
    QCOMPARE(reader.rows(), 1);
}

void TestIntake::scanStoredInOneTransaction_data()
{
    QTest::addColumn<bool>("oneThereAlready");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("added");
    QTest::addColumn<qint64>("resumePoint");
    // The resume point starts at 1000. Storing 1001 to 1003 moves it to 1003, even when 1002 is
    // already in the journal; a locked journal stores nothing and leaves it at 1000.
    QTest::newRow("new transfers") << false << false << 3 << qint64(1003);
    QTest::newRow("one in the journal already") << true << false << 2 << qint64(1003);
    QTest::newRow("journal locked") << false << true << 0 << qint64(1000);
}

void TestIntake::scanStoredInOneTransaction()
{
    QFETCH(bool, oneThereAlready);
    QFETCH(bool, locked);
    QFETCH(int, added);
    QFETCH(qint64, resumePoint);
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/startSlipNum"), 1000}});
    SettingsStore settings;
    Intake intake(settings);
    JournalStore store(200);
    QVERIFY(store.open());
    QList<TransactionInfo> scan;
    for (quint64 trId : {1001, 1002, 1003})
        scan << SampleData::record(QStringLiteral("Unistream"), trId);
    if (oneThereAlready)
        QVERIFY(store.insert(scan.at(1), QDate(2026, 12, 1)));

    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("w"));
    other.setDatabaseName(JournalStore::journalFile());
    QVERIFY(other.open());
    if (locked) {
        // The lock is taken before takeAll so the whole batch fails; a critical message from the
        // store slot is expected.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("slotStoreTransactionOnDB"));
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    const Intake::Batch batch = intake.takeAll(store, scan, true);
    if (locked)
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("ROLLBACK")));
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("w"));

    // stored is false only when the journal was locked.
    QCOMPARE(batch.stored, !locked);
    QCOMPARE(batch.newIds.size(), added);
    // A fresh SettingsStore reads what was saved, not what the intake holds in memory.
    SettingsStore after;
    after.readSettings();
    QCOMPARE(after.getStartSlipNum(), resumePoint);
    JournalReader reader;
    // Rows in the journal are the added ones plus the one inserted beforehand.
    QCOMPARE(reader.value(QStringLiteral("SELECT count(*) FROM transactions")).toInt(),
             added + (oneThereAlready ? 1 : 0));
    // Each new row is to be printed, and no other.
    QCOMPARE(reader.value(QStringLiteral("SELECT count(*) FROM auto_prints")).toInt(), added);
}

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestIntake)
#include "tst_intake.moc"
