// The worker thread against a real transfer database, a real shared folder and the register
// emulator: operations come in, receipts go out, fiscal data comes back.

#include "journal/qunistreamdb.h"
#include "journalreader.h"
#include "registeremulator.h"
#include "testworld.h"
#include "transferdbbuilder.h"
#include "unistreamfixture.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTextCodec>
#include <QtTest>

namespace {
// One journal row as journalRows() selects it; printed stays a QVariant so a NULL is_printed can
// be told apart from 0.
struct Row
{
    int id = 0;
    QString provider;
    qint64 trId = 0;
    QString mark;
    QString docId;
    QString task;
    QVariant printed;
};

// Ordered by id, so first() is always the earliest stored row.
QList<Row> journalRows()
{
    QList<Row> rows;
    JournalReader reader;
    const QList<QVariantList> found = reader.select(
        QStringLiteral("SELECT id, provider, tr_id, fiskal_mark, fiskal_doc_id, "
                       "fiskal_check_fname, is_printed FROM transactions ORDER BY id"));
    for (const QVariantList &v : found)
        rows.append({v.at(0).toInt(), v.at(1).toString(), v.at(2).toLongLong(), v.at(3).toString(),
                     v.at(4).toString(), v.at(5).toString(), v.at(6)});
    return rows;
}

// QVERIFY inside this void helper only returns from the helper; the calling test goes on even if
// the file was not written.
void dropContactFile(const TestWorld &world, const QString &name, int reference)
{
    // The reference becomes trnReference, which the test later expects as the row's tr_id (555001,
    // 555002).
    const QString xml = QStringLiteral(
                            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<RESPONSE>"
                            "<trnReference>%1</trnReference><trnDate>20261213</trnDate>"
                            "<trnAmount>2500.00</trnAmount><trnCurrency>RUB</trnCurrency>"
                            "<RsbFeesLocal>50.00</RsbFeesLocal><trnReason>Перевод</trnReason>"
                            "<sName>Ольга</sName><sLastName>Смирнова</sLastName>"
                            "<bName>Азамат</bName><bLastName>Усупов</bLastName>"
                            "<sCountry>Россия</sCountry><bCountry>Киргизия</bCountry>"
                            "<ID>77</ID></RESPONSE>")
                            .arg(reference);
    // QSaveFile writes a temporary file and renames it on commit, so the worker polling the shared
    // folder never sees half an XML.
    QSaveFile f(world.shared() + QLatin1Char('/') + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The XML is encoded to Windows-1251 bytes to match its declared encoding.
    f.write(QTextCodec::codecForName("Windows-1251")->fromUnicode(xml));
    QVERIFY(f.commit());
}
} // namespace

class TestPipeline : public QObject
{
    Q_OBJECT
private slots:
    void operationsTravelTheWholeRoad();
    void cashierFolderAnswerTakenAtOnce();
};

// startSlipNum 1000 sets the starting point: transfers 998 to 1000 must be passed over and 1001 to
// 1003 taken, while 1004 waits because its status is 30.
void TestPipeline::operationsTravelTheWholeRoad()
{
    TestWorld world;
    unistream::writeSettings(world, {{"Base/startSlipNum", 1000}});
    TransferDbBuilder transfers(QString(), unistream::dbPath(world));
    QVERIFY2(transfers.create(), qPrintable(transfers.lastError()));
    QVERIFY(unistream::addReferenceData(transfers));
    for (int id = 998; id <= 1003; ++id)
        QVERIFY(transfers.addTransfer(unistream::transfer(id)));
    auto open = unistream::transfer(1004);
    open.status = 30; // not completed yet
    QVERIFY(transfers.addTransfer(open));
    dropContactFile(world, QStringLiteral("contact-1.xml"), 555001);

    RegisterEmulator::Options options;
    options.sharedFolder = world.shared();
    options.journalFolder = world.root() + QStringLiteral("/register");
    options.shiftOpen = true;
    options.pollIntervalMs = 200;
    RegisterEmulator emulator(options);
    // The emulator polls the shared folder every 200 ms and answers tasks as a register with an
    // open shift would.
    QVERIFY(emulator.start());
    QSignalSpy refused(&emulator, &RegisterEmulator::taskRefused);
    QSignalSpy executed(&emulator, &RegisterEmulator::taskExecuted);

    QUnistreamDB worker;
    // Contact rows are announced from the worker thread: count them on this one.
    QList<int> stored;
    // QTRY_ macros spin this thread's event loop, which lets the queued lambdas run and fill these
    // lists.
    connect(&worker, &QUnistreamDB::sigNewTransactionPrint, this,
            [&stored](int id) { stored << id; }, Qt::QueuedConnection);
    QList<int> completed;
    connect(&worker, &QUnistreamDB::sigDataForNonFiskalCheckCompleted, this,
            [&completed](int id) { completed << id; }, Qt::QueuedConnection);
    worker.start();

    // Four rows: transfers 1001, 1002 and 1003, plus the one Contact file.
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 4, 20000);
    QList<Row> rows = journalRows();
    QCOMPARE(rows.size(), 4);
    QList<qint64> unistreamIds;
    for (const Row &r : rows)
        if (r.provider == QLatin1String("Unistream"))
            unistreamIds << r.trId;
    QCOMPARE(unistreamIds, QList<qint64>({1001, 1002, 1003}));
    SettingsStore settings;
    // The stored slip number moves to the highest transfer taken, 1003.
    QCOMPARE(settings.getStartSlipNum(), qint64(1003));
    // A Contact file is removed from the shared folder once its row is stored.
    QVERIFY(!QFile::exists(world.shared() + QStringLiteral("/contact-1.xml")));

    // New operations while the worker runs: a transfer completes, another one is made, a
    // second Contact file arrives.
    QVERIFY(transfers.setTransferStatus(1004, 40));
    QVERIFY(transfers.addTransfer(unistream::transfer(1005, 250.29, 2.50)));
    dropContactFile(world, QStringLiteral("contact-2.xml"), 555002);
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 7, 20000);
    QCOMPARE(settings.getStartSlipNum(), qint64(1005));

    // Every row gets its fiscal receipt (the provider name as the window passes it), the
    // register executes it, and the answer fills the row.
    rows = journalRows();
    for (const Row &r : qAsConst(rows))
        worker.printSaleCheck(qulonglong(r.id), qulonglong(r.trId), true, r.provider.toLower());
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), rows.size(), 30000);
    QCOMPARE(refused.size(), 0);

    QSet<QString> marks;
    QSet<QString> docIds;
    for (const Row &r : journalRows()) {
        // Each answered row must hold a 10-character fiscal mark and a document id, have its
        // awaited task name cleared and be marked printed.
        QVERIFY2(!r.mark.isEmpty() && r.mark.size() == 10, qPrintable(r.mark));
        QVERIFY(!r.docId.isEmpty());
        QVERIFY(r.task.isEmpty());
        QCOMPARE(r.printed.toInt(), 1);
        marks << r.mark;
        docIds << r.docId;
    }
    // Marks and document ids must be distinct across rows, so no answer was applied to two rows.
    QCOMPARE(marks.size(), rows.size());
    QCOMPARE(docIds.size(), rows.size());

    // Slips carry the fiscal data; copies are not answered; a return clears the printed mark
    // and is answered too.
    for (const Row &r : qAsConst(rows))
        worker.printSlipSaleCheck(qulonglong(r.id), qulonglong(r.trId), r.provider);
    // Non-fiscal copies go to one Unistream row (1001) and one Contact row (555001).
    for (const Row &r : qAsConst(rows))
        if (r.trId == 1001 || r.trId == 555001)
            worker.printSaleCheck(qulonglong(r.id), qulonglong(r.trId), false, r.provider);
    worker.printReturnSaleCheck(qulonglong(rows.first().id), qulonglong(rows.first().trId), true,
                                rows.first().provider);
    // Only the return adds to completed here: the seven fiscal sales plus one return make
    // rows.size() + 1, while slips and copies bring no completion.
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), rows.size() + 1, 30000);
    // The register executes every task: seven sales and seven slips (2 × 7 = 14) plus two copies
    // and one return, 17 in all.
    QTRY_COMPARE_WITH_TIMEOUT(executed.size(), 2 * rows.size() + 3, 10000);
    QCOMPARE(refused.size(), 0);
    // The return on the first row resets its printed mark from 1 to 0.
    QCOMPARE(journalRows().first().printed.toInt(), 0);
    // One slip HTML per row lands in the register's journal folder.
    QCOMPARE(QDir(options.journalFolder).entryList({QStringLiteral("slip-*.html")}).size(),
             rows.size());

    // After stop() no file may remain in the shared folder: no unread answer, untaken Contact XML
    // or unexecuted task.
    QVERIFY(worker.stop(10000));
    // Nothing was taken twice.
    QCOMPARE(journalRows().size(), 7);
    QCOMPARE(QDir(world.shared()).entryList({QStringLiteral("*.answer"), QStringLiteral("*.xml"),
                                             QStringLiteral("print-*.txt")},
                                            QDir::Files),
             QStringList());
}

// filePoll of 600000 ms puts the worker's next regular scan ten minutes away, so the 10-second
// waits below pass only if the answer is picked up when it arrives.
void TestPipeline::cashierFolderAnswerTakenAtOnce()
{
    // Tasks split by cashier: the receipt goes into the cashier's folder, which held no task
    // before. Its answer is taken when it comes, not at the worker's next look at the folders,
    // which is set far beyond the test's wait.
    TestWorld world;
    // splitKassir makes tasks go into a subfolder named after the cashier, here 7 for transfer
    // 1001.
    unistream::writeSettings(world, {{"Base/startSlipNum", 1000}, {"Base/splitKassir", true}});
    TransferDbBuilder transfers(QString(), unistream::dbPath(world));
    QVERIFY2(transfers.create(), qPrintable(transfers.lastError()));
    QVERIFY(unistream::addReferenceData(transfers));
    QVERIFY(transfers.addTransfer(unistream::transfer(1001))); // cashier 7
    transfers.close();
    // Made beforehand, as after an earlier day: making it would stir the shared folder itself.
    const QString cashierFolder = world.shared() + QStringLiteral("/7");
    QVERIFY(QDir().mkpath(cashierFolder));

    RegisterEmulator::Options options;
    options.sharedFolder = world.shared();
    options.journalFolder = world.root() + QStringLiteral("/register");
    options.shiftOpen = true;
    options.pollIntervalMs = 200;
    RegisterEmulator emulator(options);
    QVERIFY(emulator.start());
    QSignalSpy answered(&emulator, &RegisterEmulator::answerWritten);

    QUnistreamDB worker;
    QUnistreamDB::Pauses pauses;
    pauses.filePoll = 600000;
    worker.setPauses(pauses);
    QList<int> stored;
    connect(&worker, &QUnistreamDB::sigNewTransactionPrint, this,
            [&stored](int id) { stored << id; }, Qt::QueuedConnection);
    QList<int> completed;
    connect(&worker, &QUnistreamDB::sigDataForNonFiskalCheckCompleted, this,
            [&completed](int id) { completed << id; }, Qt::QueuedConnection);
    worker.start();
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 1, 20000);

    // The row id comes from the stored signal, so the test does not assume the journal numbers
    // rows from 1.
    worker.printSaleCheck(qulonglong(stored.first()), 1001, true, QStringLiteral("Unistream"));
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 10000);
    // The first argument of answerWritten is the answer's path, which must lie inside the
    // cashier's folder.
    QVERIFY(answered.first().first().toString().startsWith(cashierFolder + QLatin1Char('/')));
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 10000);
    const QList<Row> rows = journalRows();
    QCOMPARE(rows.size(), 1);
    // A 10-character mark shows the answer was read and written into the row.
    QCOMPARE(rows.first().mark.size(), 10);
    QVERIFY(worker.stop(10000));
}

QTEST_MAIN(TestPipeline)
#include "tst_pipeline.moc"
