#include "logcapture.h"
#include "providers/qunistreamprovider.h"
#include "providers/transferreader.h"
#include "providers/unistreamreceipt.h"
#include "testworld.h"
#include "transferdbbuilder.h"
#include "unistreamfixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

using Record = TransactionInfo;

namespace {
// Unpacks the first argument of each emission as a Record, in emission order. A spy on
// sigStoreNewTransaction carries one record per emission.
QList<Record> records(const QSignalSpy &spy)
{
    QList<Record> list;
    for (const QList<QVariant> &args : spy)
        list << args.at(0).value<Record>();
    return list;
}

// Gives the stored ids in emission order, so a list comparison also checks ordering and that no
// transfer is reported twice.
QList<quint64> ids(const QSignalSpy &spy)
{
    QList<quint64> list;
    for (const Record &r : records(spy))
        list << r.tr_id;
    return list;
}
} // namespace

namespace {
// The server runs as its own user: the database lives where that user may write.
bool openToServer(const QString &folder)
{
    // Grants read, write and search to the owner and to others, leaving the group bits off, so the
    // server process can create its database file in the folder. Returns false when the
    // permissions cannot be set.
    return QFile::setPermissions(folder,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                         | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                         | QFileDevice::WriteOther | QFileDevice::ExeOther);
}
} // namespace

// Each slot builds its own TestWorld and database, so the tests share no state.
class TestUnistreamProvider : public QObject
{
    Q_OBJECT
private slots:
    void scanTakesCompletedTransfersAfterResumePoint();
    void scanReadsABatchAtATime_data();
    void scanReadsABatchAtATime();
    void scanFiltersByCashier_data();
    void scanFiltersByCashier();
    void recordFields_data();
    void recordFields();
    void failedDetailStopsScanUntilNextOne();
    void unreachableDatabase();
    void connectionPerThread();
    void throughServerWithDefaultLogin();
    void printAfterDroppedConnection();
};

void TestUnistreamProvider::scanTakesCompletedTransfersAfterResumePoint()
{
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QList<TransferDbBuilder::Transfer> list;
    // These are ids 998 to 1025 with the fixture's default status. With resume point 1000 only
    // 1001 to 1025 are expected, so the resume point itself is excluded.
    for (int id = 998; id <= 1025; ++id)
        list << unistream::transfer(id);
    // Gives ids 1026, 1056, 1067 and 1076 the statuses 0, 30, 41 and 50. None of them appears in
    // the first scan's result.
    for (int status : {0, 30, 41, 50}) {
        TransferDbBuilder::Transfer t = unistream::transfer(1026 + status);
        t.status = status;
        list << t;
    }
    QVERIFY2(db.addTransfers(list), qPrintable(db.lastError()));
    unistream::writeSettings(world, {{"Base/startSlipNum", 1000}});

    QUnistreamProvider provider;
    QSignalSpy stored(&provider, &QUnistreamProvider::sigStoreNewTransaction);
    QList<int> batches; // records reported when each batch signal came
    // Notes the stored count at each batch signal. For 25 records this gives 10, 20 and 25: a
    // batch signal follows every ten stored records, plus one more for the remainder.
    connect(&provider, &QUnistreamProvider::sigNewTransaction, this,
            [&] { batches << stored.count(); });
    // The first scan must log this debug line, or QTest fails the test.
    QTest::ignoreMessage(QtDebugMsg, "void QUnistreamProvider::scan() Done");
    provider.scan();

    QList<quint64> expected;
    for (quint64 id = 1001; id <= 1025; ++id)
        expected << id;
    QCOMPARE(ids(stored), expected);
    QCOMPARE(batches, QList<int>({10, 20, 25}));

    // The next scan, on the connection kept open, sees a transfer completed meanwhile; the
    // resume point is the intake's business.
    unistream::writeSettings(world, {{"Base/startSlipNum", 1025}});
    QVERIFY(db.addTransfer(unistream::transfer(1100)));
    // Transfer 1056 had status 30 and was skipped. Raising it to 40 makes it reportable, and it
    // comes before 1100 in the result.
    QVERIFY(db.setTransferStatus(1056, 40));
    stored.clear();
    batches.clear();
    provider.scan();
    QCOMPARE(ids(stored), QList<quint64>({1056, 1100}));
    // Two new records give a single batch signal, sent after both are stored.
    QCOMPARE(batches, QList<int>({2}));

    // Nothing new: nothing for the window to read again.
    unistream::writeSettings(world, {{"Base/startSlipNum", 1100}});
    stored.clear();
    batches.clear();
    provider.scan();
    // An empty scan emits neither records nor a batch signal.
    QCOMPARE(stored.count(), 0);
    QCOMPARE(batches, QList<int>());
}

void TestUnistreamProvider::scanReadsABatchAtATime_data()
{
    QTest::addColumn<int>("refused"); // the batch the journal does not take; 0: none
    QTest::addColumn<QList<int>>("offered");
    QTest::addColumn<int>("taken");
    // With a batch taker set, the 2345 transfers are offered in batches of 1000, 1000 and 345.
    QTest::newRow("all taken") << 0 << QList<int> {1000, 1000, 345} << 2345;
    // Refusing the second batch stops the scan there. Only the first 1000 reach the journal, and
    // no third batch is offered.
    QTest::newRow("second refused") << 2 << QList<int> {1000, 1000} << 1000;
    QTest::newRow("first refused") << 1 << QList<int> {1000} << 0;
}

void TestUnistreamProvider::scanReadsABatchAtATime()
{
    QFETCH(int, refused);
    QFETCH(QList<int>, offered);
    QFETCH(int, taken);
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QList<TransferDbBuilder::Transfer> list;
    for (int id = 1; id <= 2345; ++id)
        list << unistream::transfer(id);
    QVERIFY2(db.addTransfers(list), qPrintable(db.lastError()));
    unistream::writeSettings(world, {{"Base/startSlipNum", 0}});

    QUnistreamProvider provider;
    QList<int> sizes;
    QList<quint64> journal;
    // The taker returns false for the refused batch without journaling it; returning true accepts
    // the batch.
    provider.setBatchTaker([&](const QList<Record> &batch) {
        sizes << batch.size();
        // The lambda captures refused by reference, so resetting it below changes what the same
        // taker does on the second scan.
        if (sizes.size() == refused)
            return false;
        for (const Record &r : batch)
            journal << r.tr_id;
        return true;
    });
    QSignalSpy shown(&provider, &QUnistreamProvider::sigNewTransaction);
    provider.scan();
    QCOMPARE(sizes, offered);
    QList<quint64> expected;
    for (int id = 1; id <= taken; ++id)
        expected << quint64(id);
    QCOMPARE(journal, expected);
    // Each accepted batch gives one sigNewTransaction. A refused batch gives none, and nothing
    // follows it.
    QCOMPARE(shown.count(), refused == 0 ? offered.size() : refused - 1);

    // The next scan goes on from where the journal's resume point stands.
    unistream::writeSettings(world, {{"Base/startSlipNum", taken}});
    sizes.clear();
    refused = 0;
    provider.scan();
    // After the second scan the journal holds ids 1 to 2345, each exactly once, so restarting at
    // taken neither skips nor repeats a transfer.
    QCOMPARE(journal.size(), 2345);
    QCOMPARE(journal.last(), quint64(2345));
}

void TestUnistreamProvider::scanFiltersByCashier_data()
{
    QTest::addColumn<int>("userId");
    QTest::addColumn<QList<quint64>>("expected");
    QTest::addColumn<QStringList>("names");
    // Cashier 0 takes every transfer and sends the any-cashier name once.
    QTest::newRow("any cashier") << 0 << QList<quint64> {1, 2, 3} << QStringList {"Любой кассир"};
    QTest::newRow("cashier 5") << 5 << QList<quint64> {1, 3} << QStringList {"Сидорова А."};
    // A negative id also takes every transfer but sends no cashier name at all.
    QTest::newRow("negative") << -1 << QList<quint64> {1, 2, 3} << QStringList {};
}

void TestUnistreamProvider::scanFiltersByCashier()
{
    QFETCH(int, userId);
    QFETCH(QList<quint64>, expected);
    QFETCH(QStringList, names);
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    for (int id = 1; id <= 3; ++id) {
        TransferDbBuilder::Transfer t = unistream::transfer(id);
        // Transfer 2 belongs to cashier 6 and the others to cashier 5, so cashier 5 gets ids 1 and
        // 3.
        t.cashier = id == 2 ? 6 : 5;
        QVERIFY(db.addTransfer(t));
    }
    unistream::writeSettings(world, {{"Base/userId", userId}});

    QUnistreamProvider provider;
    QSignalSpy stored(&provider, &QUnistreamProvider::sigStoreNewTransaction);
    QSignalSpy cashier(&provider, &QUnistreamProvider::sigCashierName);
    provider.scan();
    QCOMPARE(ids(stored), expected);
    QStringList got;
    for (const QList<QVariant> &args : cashier)
        got << args.at(0).toString();
    QCOMPARE(got, names);
}

void TestUnistreamProvider::recordFields_data()
{
    QTest::addColumn<int>("date");
    QTest::addColumn<int>("bankFrom");
    QTest::addColumn<int>("bankTo");
    QTest::addColumn<QDateTime>("datetime");
    QTest::addColumn<QString>("fio");
    const QDateTime march(QDate(2023, 3, 15), QTime(0, 0));
    // Bank 100 maps to РОССИЯ and bank 200 to КИРГИЗИЯ through the fixture's reference data. The
    // fio shows each country in brackets after the short name.
    QTest::newRow("both countries")
            << 45000 << 100 << 200 << march << "Иванов И И (РОССИЯ) -> Петров П П (КИРГИЗИЯ)";
    // As the rows pair them, date 0 is 1899-12-30 and date 45000 is 2023-03-15.
    QTest::newRow("first day") << 0 << 100 << 200 << QDateTime(QDate(1899, 12, 30), QTime(0, 0))
                               << "Иванов И И (РОССИЯ) -> Петров П П (КИРГИЗИЯ)";
    // Bank 400 has no region, bank 300's region has no country, and bank 500 is unknown. In every
    // case the brackets stay, empty.
    QTest::newRow("bank without region")
            << 45000 << 400 << 200 << march << "Иванов И И () -> Петров П П (КИРГИЗИЯ)";
    QTest::newRow("region without country")
            << 45000 << 100 << 300 << march << "Иванов И И (РОССИЯ) -> Петров П П ()";
    QTest::newRow("unknown bank") << 45000 << 500 << 500 << march
                                  << "Иванов И И () -> Петров П П ()";
}

void TestUnistreamProvider::recordFields()
{
    QFETCH(int, date);
    QFETCH(int, bankFrom);
    QFETCH(int, bankTo);
    QFETCH(QDateTime, datetime);
    QFETCH(QString, fio);
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    // The transfer has amount 1500.00 and commission 15.00.
    TransferDbBuilder::Transfer t = unistream::transfer(1001, 1500.00, 15.00);
    t.date = date;
    t.bankFrom = bankFrom;
    t.bankTo = bankTo;
    // Type 100 selects the account top-up operation checked below.
    t.type = 100;
    QVERIFY(db.addTransfer(t));
    // With the agent commission sent to the register, summa 1530 is 1500 + 15 + 15, the last 15
    // being the agent commission.
    unistream::writeSettings(world, {{"Slip/printComissionOnFR", true}});

    QUnistreamProvider provider;
    QSignalSpy stored(&provider, &QUnistreamProvider::sigStoreNewTransaction);
    provider.scan();
    QCOMPARE(stored.count(), 1);
    const Record r = records(stored).at(0);
    QCOMPARE(r.tr_id, quint64(1001));
    QCOMPARE(r.summa, 1530.0);
    QCOMPARE(r.fio_from_to, fio);
    QCOMPARE(r.alter_control, QString("1234567890"));
    QCOMPARE(r.countries, QString());
    QCOMPARE(r.datetime, datetime);
    QCOMPARE(r.provider, QString("Unistream"));
    QCOMPARE(r.operation, QString("Пополнение банковского счета или электронного кошелька"));
    // Rebuilds the expected task from the same settings and from the transfer read back through
    // TransferReader. Scan's command must equal a fiscal sale built directly.
    const SettingsStore::Values s = SettingsStore().snapshot();
    const TransferReader::Result<Transfer> read = TransferReader().transfer(s, 1001);
    QVERIFY(read);
    QCOMPARE(r.command, UnistreamReceipt::sale(*read.value, s, true).command);
    QVERIFY(r.command.endsWith("get_fiscal_mark;0;"));
}

void TestUnistreamProvider::failedDetailStopsScanUntilNextOne()
{
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addTransfers(
            {unistream::transfer(1001), unistream::transfer(1002), unistream::transfer(1003)}));
    unistream::writeSettings(world);

    QUnistreamProvider provider;
    QSignalSpy stored(&provider, &QUnistreamProvider::sigStoreNewTransaction);
    // Once the first transfer is reported, the detail query stops working.
    auto breaker = connect(&provider, &QUnistreamProvider::sigStoreNewTransaction, this, [&] {
        // Renaming CURRENCY_SNAME makes the detail read of the next transfer fail, while its id is
        // still known and gets logged.
        QVERIFY2(db.exec("ALTER TABLE CURRENCY ALTER CURRENCY_SNAME TO SNAME_GONE"),
                 qPrintable(db.lastError()));
    });
    // The scan logs 1002 as unread and stops. Transfer 1003 is not reported either, although
    // nothing is wrong with it.
    QTest::ignoreMessage(QtCriticalMsg,
                         "void QUnistreamProvider::scan() Перевод не прочитан, повтор при "
                         "следующем опросе: 1002");
    provider.scan();
    // Disconnects before renaming the column back; otherwise a later stored record would rename it
    // again.
    disconnect(breaker);
    QCOMPARE(ids(stored), QList<quint64>({1001}));
    // The one record that got through carries its full task command.
    for (const Record &r : records(stored))
        QVERIFY(!r.command.isEmpty());

    // The intake moved the resume point to 1001; once the query works again, 1002 comes next.
    QVERIFY2(db.exec("ALTER TABLE CURRENCY ALTER SNAME_GONE TO CURRENCY_SNAME"),
             qPrintable(db.lastError()));
    // Resuming at 1001 makes 1002 and 1003 come out in order once the query works.
    unistream::writeSettings(world, {{"Base/startSlipNum", 1001}});
    stored.clear();
    provider.scan();
    QCOMPARE(ids(stored), QList<quint64>({1002, 1003}));
}

void TestUnistreamProvider::unreachableDatabase()
{
    TestWorld world;
    QVERIFY(world.isValid());
    const QString missing = world.root() + "/missing.fdb";
    // Points at a file that does not exist and turns on per-cashier folders with cashier 5, so
    // every entry point that would open the database runs.
    unistream::writeSettings(
            world, {{"Base/pathDB", missing}, {"Base/userId", 5}, {"Base/splitKassir", true}});

    QUnistreamProvider provider;
    QSignalSpy stored(&provider, &QUnistreamProvider::sigStoreNewTransaction);
    QSignalSpy batch(&provider, &QUnistreamProvider::sigNewTransaction);
    QSignalSpy cashier(&provider, &QUnistreamProvider::sigCashierName);

    bool sale = true;
    bool ret = true;
    bool slip = true;
    int cashierId = -1;
    QStringList messages;
    {
        // Captures all log output while every provider entry point runs against the missing
        // database.
        LogCapture log;
        provider.scan();
        sale = provider.printSaleCheck(1001, true, false, "print-a.txt");
        ret = provider.printReturnSaleCheck(1001, true, "print-b.txt");
        slip = provider.printSlipSaleCheck(1001, "123", "45", "print-c.txt");
        cashierId = provider.getCashierId(1001);
        messages = log.all();
    }

    QCOMPARE(stored.count(), 0);
    QCOMPARE(batch.count(), 0);
    QCOMPARE(cashier.count(), 0);
    QVERIFY(!sale);
    QVERIFY(!ret);
    QVERIFY(!slip);
    // getCashierId falls back to 0 when the database cannot be read.
    QCOMPARE(cashierId, 0);
    // Checks that no task file and no cashier subfolder was created in the shared folder.
    QVERIFY(QDir(world.shared())
                    .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty());
    // At least one open failure is logged with the quoted path, and the path also appears on a
    // line of its own.
    QVERIFY(messages.filter(QRegularExpression("^DB Main not open: \".+\"$")).size() >= 1);
    QVERIFY(messages.contains("DB Main path: \"" + missing + "\""));
    QVERIFY(messages.filter("vartenhol").isEmpty()); // the default password
}

void TestUnistreamProvider::connectionPerThread()
{
    TestWorld world;
    UNISTREAM_CREATE_DB(world, db);
    QVERIFY(db.addTransfers({unistream::transfer(1001), unistream::transfer(1002)}));
    unistream::writeSettings(world);

    QUnistreamProvider provider;
    QSignalSpy stored(&provider, &QUnistreamProvider::sigStoreNewTransaction);
    // Printing first on the main thread makes the provider open a connection there.
    QVERIFY(provider.printSaleCheck(1001, true, false, "print-1.txt"));

    // Scan runs on another thread. Qt forbids using a QSqlDatabase connection outside the thread
    // that created it, so scan needs a connection of its own there.
    QThread *worker = QThread::create([&provider] { provider.scan(); });
    worker->start();
    // The sixty-second bound makes a hung scan fail the test instead of blocking it.
    QVERIFY(worker->wait(60000));
    delete worker;
    QCOMPARE(ids(stored), QList<quint64>({1001, 1002}));

    // Back on the main thread, printing still works after the worker thread has ended.
    QVERIFY(provider.printSlipSaleCheck(1002, QString(), QString(), "print-2.txt"));
    QVERIFY(QFile::exists(world.shared() + "/print-2.txt"));
}

void TestUnistreamProvider::throughServerWithDefaultLogin()
{
    // The server runs as its own user: the database lives where that user may write.
    QTemporaryDir dir("/tmp/ostrel-fbtest-XXXXXX");
    QVERIFY(dir.isValid());
    QVERIFY(openToServer(dir.path()));
    const QString path = dir.path() + "/server.fdb";
    TransferDbBuilder db("127.0.0.1", path);
    QVERIFY2(db.create(),
             qPrintable("FireBird server on 127.0.0.1 with the default SYSDBA password "
                        "(tools/scripts/firebird-server.sh): "
                        + db.lastError()));
    QVERIFY(unistream::addReferenceData(db));
    QVERIFY(db.addTransfer(unistream::transfer(1001)));

    TestWorld world;
    QVERIFY(world.isValid());
    // The program's defaults: server 127.0.0.1, user and password not set.
    world.writeSettings({{"Base/pathDB", path}, {"Base/path", world.shared()}});

    QUnistreamProvider provider;
    QSignalSpy stored(&provider, &QUnistreamProvider::sigStoreNewTransaction);
    provider.scan();
    QCOMPARE(ids(stored), QList<quint64>({1001}));
    QCOMPARE(records(stored).at(0).fio_from_to,
             QString("Иванов И И (РОССИЯ) -> Петров П П (КИРГИЗИЯ)"));
    // A non-fiscal copy task ends with cut_check;, while a fiscal sale ends with
    // get_fiscal_mark;0;.
    QVERIFY(provider.printSaleCheck(1001, false, false, "print-1.txt"));
    QVERIFY(unistream::readTask(world.shared() + "/print-1.txt").endsWith("cut_check;"));
}

void TestUnistreamProvider::printAfterDroppedConnection()
{
    QTemporaryDir dir("/tmp/ostrel-fbtest-XXXXXX");
    QVERIFY(dir.isValid());
    QVERIFY(openToServer(dir.path()));
    const QString path = dir.path() + "/server.fdb";
    TransferDbBuilder db("127.0.0.1", path);
    QVERIFY2(db.create(), qPrintable(db.lastError()));
    QVERIFY(unistream::addReferenceData(db));
    QVERIFY(db.addTransfer(unistream::transfer(1001)));
    TestWorld world;
    world.writeSettings({{"Base/pathDB", path}, {"Base/path", world.shared()}});

    QUnistreamProvider provider;
    // This first print opens the provider's connection, which the drop below then cuts.
    QVERIFY(provider.printSaleCheck(1001, false, false, "print-1.txt"));

    // The server drops every other attachment to the database, as a restart or a cut does.
    {
        // A separate named connection as SYSDBA, opened through the same server.
        QSqlDatabase admin = QSqlDatabase::addDatabase("QIBASE", "admin");
        admin.setHostName("127.0.0.1");
        admin.setDatabaseName(path);
        admin.setUserName("sysdba");
        admin.setPassword("vartenhol");
        QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
        QSqlQuery drop(admin);
        // Deleting rows of Firebird's MON$ATTACHMENTS ends those attachments. CURRENT_CONNECTION
        // spares the admin connection itself.
        QVERIFY2(drop.exec("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                           "CURRENT_CONNECTION"),
                 qPrintable(drop.lastError().text()));
        // Releases the query before closing, so that nothing still refers to the connection when
        // it is removed.
        drop = QSqlQuery();
        admin.close();
    }
    // Called only after the admin handle has left its scope. Qt warns when a connection is removed
    // while a QSqlDatabase or query still refers to it.
    QSqlDatabase::removeDatabase("admin");

    // The first print after the drop is not lost.
    QVERIFY(provider.printSaleCheck(1001, false, false, "print-2.txt"));
    // The retried print still produces a complete copy task.
    QVERIFY(unistream::readTask(world.shared() + "/print-2.txt").endsWith("cut_check;"));
}

QTEST_MAIN(TestUnistreamProvider)
#include "tst_unistreamprovider.moc"
