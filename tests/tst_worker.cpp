// The worker thread: its loop, its pauses and its wake-ups, the journal written from two
// threads at once, and a transfer database that hangs.

#include "journal/qunistreamdb.h"
#include "journalreader.h"
#include "logcapture.h"
#include "providers/qcontactprovider.h"
#include "sampledata.h"
#include "settings/settingsstore.h"
#include "testworld.h"
#include "unistreamfixture.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextCodec>
#include <QtTest>

#include <cstdio>

namespace {
using SampleData::answerLine;
using SampleData::contactXml;
using SampleData::markXml;
using SampleData::record;

// Longer than any test may take: a worker that sleeps this long must be woken to go on.
constexpr int longPauseMs = 10 * 60 * 1000;

QVariant wrap(const TransactionInfo &r)
{
    return QVariant::fromValue(r);
}

QStringList tasks(const TestWorld &world)
{
    return QDir(world.shared()).entryList({QStringLiteral("print-*.txt")}, QDir::Files);
}

// A transfer-database server that takes every connection and never answers, as a hung server or
// a dead network path does: the FireBird client then waits minutes for its attach.
class HangingServer : public QObject
{
public:
    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_held << socket;
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString address() const { return QStringLiteral("127.0.0.1/%1").arg(m_server.serverPort()); }
    // Attaches in progress.
    int held() const { return int(m_held.size()); }
    bool stillHolds() const
    {
        return !m_held.isEmpty() && m_held.first()->state() == QAbstractSocket::ConnectedState;
    }
    // Every attach fails from now on.
    void letGo()
    {
        m_server.close();
        qDeleteAll(m_held);
        m_held.clear();
    }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_held;
};

void writeHangingSettings(const TestWorld &world, const HangingServer &server)
{
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())},
                         {QStringLiteral("Base/srvDB"), QVariant(server.address())},
                         {QStringLiteral("Base/pathDB"), QVariant(world.root() + "/none.fdb")}});
}

} // namespace

class TestWorker : public QObject
{
    Q_OBJECT
private slots:
    void contactFileStoredBeforeItLeaves();
    void bothThreadsAtOnce();
    void folderChangeWakesWorker();
    void pausesByDefault();
    void unreadableSettingsStopWorkUntilRepaired();
    void contactAndAnswersTakenWhileTransferDatabaseHangs();
    void hangingTransferScanIsLoggedAtStop();
    void newTransferPrintedWithoutWaitingAPause();
    void transferBurstWaitsForTheCashier();
};

void TestWorker::contactFileStoredBeforeItLeaves()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    QUnistreamDB db;
    QVERIFY(SampleData::writeWhole(
            world.shared() + QStringLiteral("/op.xml"),
            QTextCodec::codecForName("Windows-1251")->fromUnicode(contactXml(4242))));
    // The scan runs on another thread, as in the worker; the moment the file is gone, the row
    // must be in the journal file already, not waiting in this thread's event queue.
    QScopedPointer<QThread> scanner(QThread::create([&db] { db.contactProvider()->scan(); }));
    scanner->start();
    QVERIFY(scanner->wait(10000));
    QVERIFY(!QFile::exists(world.shared() + QStringLiteral("/op.xml")));
    JournalReader reader;
    QCOMPARE(reader.rows(), 1);
    QCOMPARE(reader.column(1, QStringLiteral("alter_control")).toString(), QStringLiteral("4242"));
}

void TestWorker::bothThreadsAtOnce()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())},
                         {QStringLiteral("Base/pathDB"), QVariant(world.root() + "/none.fdb")},
                         {QStringLiteral("Base/srvDB"), QVariant(QString())}});
    QUnistreamDB db;
    // The worker's waits far longer than the test: each answer must wake the worker, and the
    // stop must end its sleep.
    db.setPauses({longPauseMs, longPauseMs});
    // Emitted on the worker thread: counted on this one.
    QList<int> completed;
    connect(
            &db, &QUnistreamDB::sigDataForNonFiskalCheckCompleted, this,
            [&completed](int id) { completed << id; }, Qt::QueuedConnection);
    db.start();
    constexpr int count = 60;
    for (int i = 1; i <= count; ++i) {
        db.slotStoreTransactionOnDB(
                wrap(record(QString(i % 2 ? "Unistream" : "Contact"), quint64(i))));
        const QString task = QStringLiteral("print-task-%1.txt").arg(i);
        db.setFiskalCheckFName(i, task);
        db.slotMarkCheckAsPrinted(i);
        const QString xml = markXml(
                QStringLiteral("fiskalDocId=\"%1\" fiskalMark=\"%2\"").arg(i).arg(1000000000 + i));
        QVERIFY(SampleData::writeWhole(world.shared() + QLatin1Char('/') + task
                                               + QStringLiteral(".answer"),
                                       answerLine("get_fiscal_mark", xml)));
        QTest::qWait(5);
    }
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), count, 30000);
    QVERIFY(db.stop(5000));

    JournalReader reader;
    QCOMPARE(reader.rows(), count);
    QCOMPARE(
            reader.value(QStringLiteral("SELECT count(*) FROM transactions WHERE is_printed=1 AND "
                                        "fiskal_mark=CAST(1000000000+id AS TEXT) AND "
                                        "fiskal_doc_id=CAST(id AS TEXT) AND fiskal_check_fname=''"))
                    .toInt(),
            count);
    QCOMPARE(QDir(world.shared()).entryList(QDir::Files), QStringList());
}

void TestWorker::folderChangeWakesWorker()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())},
                         {QStringLiteral("Base/pathDB"), QVariant(world.root() + "/none.fdb")},
                         {QStringLiteral("Base/srvDB"), QVariant(QString())}});
    QUnistreamDB db;
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 1)));
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 2)));
    db.setFiskalCheckFName(1, QStringLiteral("print-w1.txt"));
    QVERIFY(SampleData::writeWhole(
            world.shared() + QStringLiteral("/print-w1.txt.answer"),
            answerLine("get_fiscal_mark",
                       markXml(QStringLiteral("fiskalDocId=\"1\" fiskalMark=\"2\"")))));
    // The worker sleeps far longer than the test may take: an answer that comes in while it
    // sleeps is taken only if the folder change wakes it.
    db.setPauses({longPauseMs, longPauseMs});
    // Emitted on the worker thread: counted on this one.
    QList<int> completed;
    connect(
            &db, &QUnistreamDB::sigDataForNonFiskalCheckCompleted, this,
            [&completed](int id) { completed << id; }, Qt::QueuedConnection);
    db.start();
    // The first pass took the first answer and goes to sleep.
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 10000);
    db.setFiskalCheckFName(2, QStringLiteral("print-w2.txt"));
    QVERIFY(SampleData::writeWhole(
            world.shared() + QStringLiteral("/print-w2.txt.answer"),
            answerLine("get_fiscal_mark",
                       markXml(QStringLiteral("fiskalDocId=\"3\" fiskalMark=\"4\"")))));
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 2, 20000);
    QCOMPARE(completed, QList<int>({1, 2}));
    QVERIFY(db.stop(5000));
}

void TestWorker::pausesByDefault()
{
    TestWorld world;
    QUnistreamDB db;
    const QUnistreamDB::Pauses p = db.pauses();
    QCOMPARE(QList<int>({p.filePoll, p.transferCycle}), QList<int>({3000, 5000}));
}

void TestWorker::unreadableSettingsStopWorkUntilRepaired()
{
    TestWorld world;
    QTextCodec *cp1251 = QTextCodec::codecForName("Windows-1251");
    // Zeros where the settings were, as a crash during a write leaves them.
    QVERIFY(SampleData::writeWhole(QStringLiteral("unistream_converter.ini"),
                                   QByteArray(512, '\0')));
    const QString settingsFile = QDir::current().absoluteFilePath("unistream_converter.ini");
    // Where the defaults point: an operation there must stay where it is.
    const QString defaultFolder = QDir::current().absoluteFilePath("C:\\Korvanta\\Checks");
    QVERIFY(QDir().mkpath(defaultFolder));
    QVERIFY(SampleData::writeWhole(defaultFolder + "/op.xml", cp1251->fromUnicode(contactXml(1))));

    QUnistreamDB db;
    db.setPauses({10, 10});
    // Emitted on the worker thread: counted on this one.
    QStringList alerts;
    connect(
            &db, &QUnistreamDB::sigAlert, this, [&alerts](QString text) { alerts << text; },
            Qt::QueuedConnection);
    LogCapture log;
    db.start();
    // Several passes, or the operation taken under the defaults.
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QtDebugMsg, "Файл настроек не читается, проход пропущен")
                                             >= 3
                                     || !QFile::exists(defaultFolder + "/op.xml"),
                             10000);
    QVERIFY(QFile::exists(defaultFolder + "/op.xml"));
    const QString text = "Файл настроек " + settingsFile
            + " испорчен или недоступен (внутри нулевые байты): операции не принимаются и чеки "
              "не печатаются, пока он не будет исправлен.";
    QTRY_COMPARE(alerts, QStringList({text}));
    QCOMPARE(log.messages(QtCriticalMsg), QStringList({text}));
    QCOMPARE(JournalReader().rows(), 0);

    // Put right: the next pass works again, with the installer's values. Replaced in one step:
    // for a moment without the file the worker would rightly work under the defaults.
    {
        QSettings repaired(world.root() + "/repaired.ini", QSettings::IniFormat);
        repaired.setValue(QStringLiteral("Base/path"), world.shared());
        repaired.setValue(QStringLiteral("Base/pathDB"), QString(world.root() + "/none.fdb"));
        repaired.setValue(QStringLiteral("Base/srvDB"), QString());
    }
    QVERIFY(std::rename(QFile::encodeName(world.root() + "/repaired.ini").constData(),
                        QFile::encodeName(settingsFile).constData())
            == 0);
    QVERIFY(SampleData::writeWhole(world.shared() + "/op.xml", cp1251->fromUnicode(contactXml(2))));
    QTRY_COMPARE_WITH_TIMEOUT(JournalReader().rows(), 1, 10000);
    QVERIFY(db.stop(5000));
    QCOMPARE(JournalReader().column(1, QStringLiteral("alter_control")).toString(),
             QStringLiteral("2"));
    QVERIFY(QFile::exists(defaultFolder + "/op.xml"));
    QCOMPARE(log.count(QtInfoMsg,
                       "Файл настроек снова читается, работа продолжается: " + settingsFile),
             1);
    QCOMPARE(alerts.size(), 1);
}

void TestWorker::contactAndAnswersTakenWhileTransferDatabaseHangs()
{
    TestWorld world;
    // Made before the server: should the test fail, the server lets go first and the worker
    // can stop.
    QUnistreamDB db;
    HangingServer server;
    QVERIFY(server.listen());
    writeHangingSettings(world, server);
    // A receipt sent earlier, waiting for the register's answer.
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 1)));
    db.setFiskalCheckFName(1, QStringLiteral("print-h1.txt"));
    db.setPauses({longPauseMs, longPauseMs});
    db.setAutoPrint(true, false);
    // Emitted on the worker thread: counted on this one.
    QList<int> completed;
    connect(
            &db, &QUnistreamDB::sigDataForNonFiskalCheckCompleted, this,
            [&completed](int id) { completed << id; }, Qt::QueuedConnection);
    db.start();
    // The transfer database is being attached to, and will not answer.
    QTRY_VERIFY_WITH_TIMEOUT(server.held() > 0, 30000);

    // A Contact operation comes in meanwhile: its row and its receipt do not wait for the
    // transfer database.
    QVERIFY(SampleData::writeWhole(
            world.shared() + QStringLiteral("/op.xml"),
            QTextCodec::codecForName("Windows-1251")->fromUnicode(contactXml(4242))));
    QTRY_COMPARE(tasks(world).size(), 1);
    QCOMPARE(JournalReader().rows(), 2);
    QCOMPARE(JournalReader().column(2, QStringLiteral("alter_control")).toString(),
             QStringLiteral("4242"));
    QVERIFY(!QFile::exists(world.shared() + QStringLiteral("/op.xml")));

    // So does the register's answer.
    QVERIFY(SampleData::writeWhole(
            world.shared() + QStringLiteral("/print-h1.txt.answer"),
            answerLine("get_fiscal_mark",
                       markXml(QStringLiteral("fiskalDocId=\"11\" fiskalMark=\"12\"")))));
    QTRY_COMPARE(completed, QList<int>({1}));
    QCOMPARE(JournalReader().column(1, QStringLiteral("fiskal_mark")).toString(),
             QStringLiteral("12"));
    // All of it while the attach still waits.
    QVERIFY(server.stillHolds());

    server.letGo();
    QVERIFY(db.stop(10000));
}

void TestWorker::hangingTransferScanIsLoggedAtStop()
{
    TestWorld world;
    QUnistreamDB db;
    HangingServer server;
    QVERIFY(server.listen());
    writeHangingSettings(world, server);
    db.setPauses({longPauseMs, longPauseMs});
    db.start();
    QTRY_VERIFY_WITH_TIMEOUT(server.held() > 0, 30000);

    // The stop waits its bounded time and says which thread is stuck, and where.
    LogCapture log;
    QVERIFY(!db.stop(200));
    QCOMPARE(log.count(QtCriticalMsg, "Поток чтения базы переводов не остановился"), 1);
    QVERIFY(!db.isRunning());
    // Once the attach fails, the stop completes.
    server.letGo();
    QVERIFY(db.stop(10000));
}

void TestWorker::newTransferPrintedWithoutWaitingAPause()
{
    TestWorld world;
    UNISTREAM_CREATE_DB(world, transfers);
    unistream::writeSettings(world, {{"Base/startSlipNum", 1000}});
    QUnistreamDB db;
    // The worker's own waits far longer than the test: only the stored transfer can wake it.
    db.setPauses({longPauseMs, 200});
    db.setAutoPrint(true, false);
    // Emitted on the scanning thread, heard on this one as the window hears them.
    QStringList cashiers;
    int changes = 0;
    QList<int> stored;
    connect(&db, &QUnistreamDB::sigCashierName, this,
            [&cashiers](const QString &name) { cashiers << name; });
    connect(&db, &QUnistreamDB::sigNewTransaction, this, [&changes] { ++changes; });
    connect(&db, &QUnistreamDB::sigNewTransactionPrint, this, [&stored](int id) { stored << id; });
    db.start();
    QTRY_VERIFY(!cashiers.isEmpty());
    QCOMPARE(cashiers.first(), QStringLiteral("Любой кассир"));
    QVERIFY(stored.isEmpty());

    QVERIFY2(transfers.addTransfer(unistream::transfer(1001)), qPrintable(transfers.lastError()));
    QTRY_COMPARE(stored, QList<int>({1}));
    QTRY_VERIFY(changes > 0);
    QTRY_COMPARE(tasks(world).size(), 1);
    QVERIFY(unistream::readTask(world.shared() + QLatin1Char('/') + tasks(world).first())
                    .contains(QStringLiteral("КАССОВЫЙ ЧЕК № 1001")));
    QCOMPARE(SettingsStore().getStartSlipNum(), qint64(1001));
    QVERIFY(db.stop(10000));
}

void TestWorker::transferBurstWaitsForTheCashier()
{
    TestWorld world;
    UNISTREAM_CREATE_DB(world, transfers);
    unistream::writeSettings(world, {{"Base/startSlipNum", 1000}});
    QList<TransferDbBuilder::Transfer> many;
    for (int id = 1001; id <= 1021; ++id)
        many << unistream::transfer(id);
    QVERIFY2(transfers.addTransfers(many), qPrintable(transfers.lastError()));
    QUnistreamDB db;
    db.setPauses({longPauseMs, 200});
    db.setAutoPrint(true, false);
    QList<QList<int>> bursts;
    connect(&db, &QUnistreamDB::sigBurst, this, [&bursts](int count, int lastRowId) {
        bursts << QList<int>({count, lastRowId});
    });
    db.start();
    // Taken in by the scan, held by the worker until the cashier says so.
    QTRY_COMPARE(bursts, QList<QList<int>>({{21, 21}}));
    QCOMPARE(tasks(world), QStringList());
    QCOMPARE(JournalReader().rows(), 21);
    QVERIFY(db.answerBurst(true, 21));
    QTRY_COMPARE_WITH_TIMEOUT(tasks(world).size(), 21, 20000);
    QCOMPARE(bursts.size(), 1);
    QVERIFY(db.stop(10000));
}

QTEST_MAIN(TestWorker)
#include "tst_worker.moc"
