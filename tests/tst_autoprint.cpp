// What is printed without the cashier survives a crash at any point: the worker starts on a
// journal as a kill left it and prints each due receipt and slip once, and nothing that may be at
// the register already.

#include "journal/journalstore.h"
#include "journal/printqueue.h"
#include "journal/qunistreamdb.h"
#include "journal/receiptprinter.h"
#include "journalreader.h"
#include "providers/qcontactprovider.h"
#include "providers/qunistreamprovider.h"
#include "registeremulator.h"
#include "sampledata.h"
#include "testworld.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

namespace {
enum class Left {
    Taken, // the row committed, the kill before its print
    Written, // the fiscal task's file confirmed, the kill before its answer
    RecordedWithFile, // the task recorded and its file in place, the kill before confirming it
    RecordedNoFile, // the task recorded, the kill before its file
    RecordedBeforeClockBack, // the same, and the clock set back before the restart
    RecordedThisWay, // the task recorded by a program that stages, the kill before its file
    StagedPart, // its part file whole and staged, the kill before the rename
    StagedTaken, // staged and renamed, the register took it and keeps silent, the kill before
                 // confirming it
    Failed, // a task that could not be written
    Declined, // the cashier said no to a burst
    SlipDue, // the answer stored, the kill before the slip
    SlipSent, // the slip written
    SlipSendingWithFile, // the slip's file named and written, the kill before marking it sent
    SlipSendingNoFile, // the slip's file named, the kill before writing it
    SlipSendingHalfPart, // the slip's part file half written, the kill before it was whole
    SlipStagedPart, // the slip's part file whole and staged, the kill before the rename
    SlipStagedTaken, // staged and renamed, the register took it, the kill before marking it
};

TransactionInfo contact(int reference)
{
    TransactionInfo r = SampleData::record(QStringLiteral("Contact"), quint64(reference));
    r.command = SampleData::contactXml(reference);
    return r;
}

QStringList tasks(const TestWorld &world)
{
    return QDir(world.shared()).entryList({QStringLiteral("print-*.txt")}, QDir::Files);
}

QString entryState(int rowId, const QString &what)
{
    return JournalReader()
            .value(QStringLiteral("SELECT state FROM auto_prints WHERE row_id=%1 AND what='%2'")
                           .arg(rowId)
                           .arg(what))
            .toString();
}

void configure(const TestWorld &world)
{
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())},
                         {QStringLiteral("Base/srvDB"), QVariant(QString())},
                         {QStringLiteral("Base/pathDB"), QVariant(world.root() + "/missing.fdb")}});
}

void startQuick(QUnistreamDB &worker)
{
    worker.setPauses({100, 60000});
    worker.setAutoPrint(true, true);
    worker.start();
}
} // namespace

class TestAutoPrint : public QObject
{
    Q_OBJECT
private slots:
    void restartPrintsWhatIsDueOnce_data();
    void restartPrintsWhatIsDueOnce();
    void heldBurstAskedAgain();
    void switchedOffWaits();
    void printWaitsForTheFolder();
    void queuedRequestsNeverPrintTwice();
    void slipFollowsTheSaleOnly();
};

void TestAutoPrint::restartPrintsWhatIsDueOnce_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("printed");
    QTest::addColumn<QString>("state");
    QTest::newRow("taken, not printed") << int(Left::Taken) << 1 << QStringLiteral("sent");
    QTest::newRow("task written, no answer") << int(Left::Written) << 0 << QStringLiteral("sent");
    QTest::newRow("task recorded, file in place")
            << int(Left::RecordedWithFile) << 0 << QStringLiteral("sent");
    QTest::newRow("task recorded, no file")
            << int(Left::RecordedNoFile) << 1 << QStringLiteral("sent");
    QTest::newRow("task recorded, no file, clock set back")
            << int(Left::RecordedBeforeClockBack) << 1 << QStringLiteral("sent");
    QTest::newRow("task recorded by a staging program, no file")
            << int(Left::RecordedThisWay) << 1 << QStringLiteral("sent");
    QTest::newRow("task staged, not renamed")
            << int(Left::StagedPart) << 0 << QStringLiteral("sent");
    QTest::newRow("task staged, renamed and taken by a silent register")
            << int(Left::StagedTaken) << 0 << QStringLiteral("sent");
    QTest::newRow("task failed") << int(Left::Failed) << 1 << QStringLiteral("sent");
    QTest::newRow("declined") << int(Left::Declined) << 0 << QStringLiteral("declined");
    QTest::newRow("answered, slip not printed")
            << int(Left::SlipDue) << 1 << QStringLiteral("sent");
    QTest::newRow("slip printed") << int(Left::SlipSent) << 0 << QStringLiteral("sent");
    QTest::newRow("slip file written, not marked")
            << int(Left::SlipSendingWithFile) << 0 << QStringLiteral("sent");
    QTest::newRow("slip file named, not written")
            << int(Left::SlipSendingNoFile) << 1 << QStringLiteral("sent");
    QTest::newRow("slip part file half written")
            << int(Left::SlipSendingHalfPart) << 1 << QStringLiteral("sent");
    QTest::newRow("slip staged, not renamed")
            << int(Left::SlipStagedPart) << 0 << QStringLiteral("sent");
    QTest::newRow("slip staged, renamed and taken by the register")
            << int(Left::SlipStagedTaken) << 0 << QStringLiteral("sent");
}

void TestAutoPrint::restartPrintsWhatIsDueOnce()
{
    QFETCH(int, left);
    QFETCH(int, printed);
    QFETCH(QString, state);
    TestWorld world;
    configure(world);
    const Left what = Left(left);
    const bool slip = what >= Left::SlipDue;
    const QString kind = slip ? QStringLiteral("slip") : QStringLiteral("receipt");
    {
        JournalStore store;
        QVERIFY(store.open());
        QCOMPARE(store.insert(contact(1), QDate(2026, 12, 1), !slip), std::optional<int>(1));
        AutoPrints entries = store.autoPrints();
        FiscalTasks fiscal = store.fiscalTasks();
        const QString name = QStringLiteral("print-2026-12-01_10_00_00_000.txt");
        switch (what) {
        case Left::Written:
        case Left::RecordedWithFile:
        case Left::RecordedNoFile:
        case Left::RecordedBeforeClockBack:
            QVERIFY(fiscal.record(1, FiscalTasks::Kind::Sale, name, world.shared(), 103000));
            if (what == Left::Written)
                QVERIFY(fiscal.confirm(1, name, true));
            if (what == Left::RecordedWithFile)
                QVERIFY(SampleData::writeWhole(world.shared() + '/' + name, "b;0;;\n"));
            if (what == Left::RecordedBeforeClockBack) {
                // Recorded an hour ahead of the clock the restart finds.
                QSqlQuery ahead(store.database());
                QVERIFY(ahead.exec(
                        QStringLiteral("UPDATE fiscal_tasks SET created = '%1'")
                                .arg(QDateTime::currentDateTimeUtc().addSecs(3600).toString(
                                        Qt::ISODateWithMs))));
            }
            break;
        case Left::RecordedThisWay:
        case Left::StagedPart:
        case Left::StagedTaken: {
            const std::optional<qint64> run = fiscal.startRun();
            QVERIFY(run);
            QVERIFY(fiscal.record(1, FiscalTasks::Kind::Sale, name, world.shared(), 103000, *run));
            if (what != Left::RecordedThisWay)
                QVERIFY(fiscal.markStaged(name, QDateTime::currentDateTime()));
            // A part file of a task never staged may be half written.
            if (what != Left::StagedTaken)
                QVERIFY(SampleData::writeWhole(world.shared() + '/' + name + ".part",
                                               what == Left::StagedPart ? "b;0;;\n" : "b;"));
            break;
        }
        case Left::Failed:
            QVERIFY(fiscal.record(1, FiscalTasks::Kind::Sale, name, world.shared(), 103000));
            QVERIFY(fiscal.fail(1, name, QString()));
            break;
        case Left::Declined:
            QCOMPARE(entries.settle(0)->count, 1);
            QVERIFY(entries.decide(false, 1));
            break;
        case Left::SlipDue:
        case Left::SlipSent:
        case Left::SlipSendingWithFile:
        case Left::SlipSendingNoFile:
        case Left::SlipSendingHalfPart:
        case Left::SlipStagedPart:
        case Left::SlipStagedTaken: {
            QVERIFY(entries.add(1, AutoPrints::What::Slip));
            const int entry = entries.approvedSlips()->first().id;
            if (what == Left::SlipSent)
                QVERIFY(entries.markSent(entry));
            if (what >= Left::SlipSendingWithFile)
                QVERIFY(entries.markSending(entry, world.shared(), name));
            if (what == Left::SlipStagedPart || what == Left::SlipStagedTaken)
                QVERIFY(entries.markStaged(entry));
            if (what == Left::SlipSendingWithFile)
                QVERIFY(SampleData::writeWhole(world.shared() + '/' + name, "b;0;;\n"));
            if (what == Left::SlipSendingHalfPart || what == Left::SlipStagedPart)
                QVERIFY(SampleData::writeWhole(world.shared() + '/' + name + ".part",
                                               what == Left::SlipStagedPart ? "b;0;;\n" : "b;"));
            break;
        }
        case Left::Taken:
            break;
        }
        // A later operation of the same kind, printed after the one under test.
        QCOMPARE(store.insert(contact(2), QDate(2026, 12, 1), !slip), std::optional<int>(2));
        if (slip)
            QVERIFY(entries.add(2, AutoPrints::What::Slip));
    }

    QUnistreamDB worker;
    worker.setAnswerSettleTime(300);
    worker.setRegisterSilenceTime(300);
    QSignalSpy alerts(&worker, &QUnistreamDB::sigAlert);
    startQuick(worker);
    QTRY_COMPARE(entryState(2, kind), QStringLiteral("sent"));
    QTRY_COMPARE(entryState(1, kind), state);
    const int alreadyThere = what == Left::RecordedWithFile || what == Left::SlipSendingWithFile
                    || what == Left::SlipStagedPart || what == Left::StagedPart
            ? 1
            : 0;
    QTRY_COMPARE(tasks(world).size(), alreadyThere + printed + 1);
    if (what >= Left::RecordedWithFile && what <= Left::StagedTaken) {
        // Decided: confirmed by its file or by its staging, or failed without either.
        const bool confirmed = what == Left::RecordedWithFile || what == Left::StagedPart
                || what == Left::StagedTaken;
        QTRY_COMPARE(JournalReader()
                             .value(QStringLiteral("SELECT state FROM fiscal_tasks WHERE id=1"))
                             .toString(),
                     QString(confirmed ? "written" : "failed"));
    }
    if (what == Left::StagedTaken) {
        // The register keeps silent about a receipt it may have printed: the cashier hears of
        // it once, and the row keeps waiting for the answer.
        const auto silent = [&alerts] {
            int n = 0;
            for (const QList<QVariant> &alert : qAsConst(alerts))
                n += alert.at(0).toString().contains(QStringLiteral("перед сбоем программы"));
            return n;
        };
        QTRY_COMPARE(silent(), 1);
        QCOMPARE(JournalReader().column(1, QStringLiteral("fiskal_check_fname")).toString(),
                 QStringLiteral("print-2026-12-01_10_00_00_000.txt"));
    }
    QVERIFY(worker.stop(10000));

    // A second start prints nothing more.
    JournalStore store;
    QVERIFY(store.open());
    QCOMPARE(store.insert(contact(3), QDate(2026, 12, 1), true), std::optional<int>(3));
    startQuick(worker);
    QTRY_COMPARE(entryState(3, QStringLiteral("receipt")), QStringLiteral("sent"));
    QCOMPARE(tasks(world).size(), alreadyThere + printed + 2);
    QCOMPARE(entryState(1, kind), state);
    // No part file is left for anyone to take later.
    QCOMPARE(QDir(world.shared()).entryList({"*.part"}, QDir::Files), QStringList());
}

void TestAutoPrint::heldBurstAskedAgain()
{
    TestWorld world;
    configure(world);
    {
        JournalStore store;
        QVERIFY(store.open());
        for (int i = 1; i <= 3; ++i)
            QVERIFY(store.insert(contact(i), QDate(2026, 12, 1), true));
        // Held for the cashier's answer when the program ended.
        QCOMPARE(store.autoPrints().settle(2)->count, 3);
    }
    QUnistreamDB worker;
    QSignalSpy burst(&worker, &QUnistreamDB::sigBurst);
    startQuick(worker);
    QTRY_COMPARE(burst.size(), 1);
    QCOMPARE(burst.at(0), QVariantList({3, 3}));
    QCOMPARE(tasks(world).size(), 0);
    QVERIFY(worker.answerBurst(true, 3));
    QTRY_COMPARE(tasks(world).size(), 3);
    QCOMPARE(burst.size(), 1);
}

void TestAutoPrint::switchedOffWaits()
{
    TestWorld world;
    configure(world);
    {
        JournalStore store;
        QVERIFY(store.open());
        QVERIFY(store.insert(contact(1), QDate(2026, 12, 1), true));
        // An answered receipt whose slip is due shows that the worker has made its step.
        QVERIFY(store.insert(contact(2), QDate(2026, 12, 1)));
        QVERIFY(store.autoPrints().add(2, AutoPrints::What::Slip));
    }
    QUnistreamDB worker;
    QSignalSpy burst(&worker, &QUnistreamDB::sigBurst);
    worker.setPauses({100, 60000});
    worker.setAutoPrint(false, true);
    worker.start();
    QTRY_COMPARE(entryState(2, QStringLiteral("slip")), QStringLiteral("sent"));
    QCOMPARE(entryState(1, QStringLiteral("receipt")), QStringLiteral("due"));
    QCOMPARE(tasks(world).size(), 1);
    // Switched on again, the receipt taken under it prints.
    worker.setAutoPrint(true, true);
    QTRY_COMPARE(entryState(1, QStringLiteral("receipt")), QStringLiteral("sent"));
    QCOMPARE(tasks(world).size(), 2);
    QCOMPARE(burst.size(), 0);
}

void TestAutoPrint::printWaitsForTheFolder()
{
    TestWorld world;
    configure(world);
    // The shared folder cannot take the task: a plain file stands where the folder should be.
    QVERIFY(QDir(world.shared()).removeRecursively());
    QVERIFY(SampleData::writeWhole(world.shared(), "not a folder"));
    {
        JournalStore store;
        QVERIFY(store.open());
        QVERIFY(store.insert(contact(1), QDate(2026, 12, 1), true));
    }
    QUnistreamDB worker;
    QSignalSpy alerts(&worker, &QUnistreamDB::sigAlert);
    worker.setAutoPrintRetryTime(300);
    startQuick(worker);
    QTRY_VERIFY(!alerts.isEmpty());
    QVERIFY2(alerts.at(0).at(0).toString().contains(world.shared()),
             qPrintable(alerts.at(0).at(0).toString()));
    // Nothing is sent, nor recorded as sent, while there is no folder to take it.
    QVERIFY(entryState(1, QStringLiteral("receipt")) != QStringLiteral("sent"));
    QCOMPARE(JournalReader().value(QStringLiteral("SELECT count(*) FROM fiscal_tasks")).toInt(), 0);
    // The folder is back: the receipt prints, once.
    QVERIFY(QFile::remove(world.shared()));
    QVERIFY(QDir().mkpath(world.shared()));
    QTRY_COMPARE(entryState(1, QStringLiteral("receipt")), QStringLiteral("sent"));
    QCOMPARE(tasks(world).size(), 1);
    QCOMPARE(JournalReader()
                     .value(QStringLiteral("SELECT count(*) FROM fiscal_tasks "
                                           "WHERE state='written'"))
                     .toInt(),
             1);
}

void TestAutoPrint::queuedRequestsNeverPrintTwice()
{
    TestWorld world;
    configure(world);
    JournalStore store;
    QVERIFY(store.open());
    QVERIFY(store.insert(contact(5), QDate(2026, 12, 1)));
    QUnistreamProvider unistream;
    QContactProvider contactProvider;
    ReceiptPrinter printer(&unistream, &contactProvider);
    PrintQueue queue;
    // The cashier clicks twice before the first request is carried out; a copy is no receipt.
    const PrintQueue::Request sale {PrintQueue::Kind::Sale,    1, 5, true,
                                    QStringLiteral("Contact"), 0};
    queue.push(&store, sale);
    queue.push(&store, sale);
    queue.push(&store, {PrintQueue::Kind::Sale, 1, 5, false, QStringLiteral("Contact"), 0});
    QCOMPARE(queue.run(&store, printer), QStringList({QStringLiteral("5")}));
    QCOMPARE(tasks(world).size(), 2);
    QCOMPARE(JournalReader().value(QStringLiteral("SELECT count(*) FROM fiscal_tasks")).toInt(), 1);
    // Asked again once the first is known: a deliberate reprint goes through.
    queue.push(&store, sale);
    QCOMPARE(queue.run(&store, printer), QStringList());
    QCOMPARE(JournalReader().value(QStringLiteral("SELECT count(*) FROM fiscal_tasks")).toInt(), 2);
}

void TestAutoPrint::slipFollowsTheSaleOnly()
{
    TestWorld world;
    configure(world);
    RegisterEmulator::Options options;
    options.sharedFolder = world.shared();
    options.journalFolder = world.root() + "/register";
    options.shiftOpen = true;
    options.pollIntervalMs = 100;
    RegisterEmulator emulator(options);
    QVERIFY(emulator.start());
    const auto slips = [&options] {
        QStringList texts;
        const QDir folder(options.journalFolder);
        for (const QString &name : folder.entryList({"slip-*.html"}, QDir::Files, QDir::Time)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                texts << QString::fromUtf8(file.readAll());
        }
        return texts;
    };
    const auto answered = [](const QString &kind) {
        return JournalReader()
                .value(QString("SELECT fiskal_mark FROM fiscal_tasks WHERE kind = '%1' AND "
                               "state = 'answered'")
                               .arg(kind))
                .toString();
    };

    QUnistreamDB worker;
    startQuick(worker);
    worker.slotStoreTransactionOnDB(QVariant::fromValue(contact(501)));
    // The sale is printed and answered, and its slip follows.
    QTRY_COMPARE_WITH_TIMEOUT(slips().size(), 1, 15000);
    const QString saleMark = answered("sale");
    QVERIFY(!saleMark.isEmpty());
    QVERIFY(slips().at(0).contains(saleMark));

    // The return's answer brings no slip: a sale slip with a return's number would be false.
    worker.printReturnSaleCheck(1, 501, true, QStringLiteral("Contact"));
    QTRY_VERIFY_WITH_TIMEOUT(!answered("return").isEmpty(), 15000);
    const QString returnMark = answered("return");
    QVERIFY(returnMark != saleMark);
    QCOMPARE(JournalReader()
                     .value("SELECT count(*) FROM auto_prints WHERE row_id = 1 AND what = 'slip'")
                     .toInt(),
             1);
    // The row shows the latest document; the table keeps both.
    QCOMPARE(JournalReader().column(1, "fiskal_mark").toString(), returnMark);

    // A slip by hand carries the sale's data, not the return's.
    worker.printSlipSaleCheck(1, 501, QStringLiteral("Contact"));
    QTRY_COMPARE_WITH_TIMEOUT(slips().size(), 2, 15000);
    for (const QString &slip : slips()) {
        QVERIFY(slip.contains(saleMark));
        QVERIFY(!slip.contains(returnMark));
    }
    worker.stop(10000);
}

QTEST_GUILESS_MAIN(TestAutoPrint)
#include "tst_autoprint.moc"
