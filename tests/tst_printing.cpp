// The journal's print routine: which source composes which receipt, and what the row records.

#include "filesizelimit.h"
#include "journal/qunistreamdb.h"
#include "providers/qcontactprovider.h"
#include "journalreader.h"
#include "sampledata.h"
#include "testworld.h"
#include "unistreamfixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
using SampleData::contactXml;
using SampleData::record;

// slotStoreTransactionOnDB takes a QVariant, so each record is wrapped before storing.
QVariant wrap(const TransactionInfo &r)
{
    return QVariant::fromValue(r);
}

// Chooses which of the three print routines a routes() row calls.
enum class Kind { Sale, Return, Slip };

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

// Registering Kind lets QTest use it as a data column and QFETCH read it back.
Q_DECLARE_METATYPE(Kind)

class TestPrinting : public QObject
{
    Q_OBJECT
private slots:
    void routes_data();
    void routes();
    void contactPrintDispatch();
    void failedPrintRecordsNothing();
    void fiscalTaskRecordedBeforeItsFile();
    void unwritableTaskGivesBackPreviousWait();
    void unsentReceiptIsAnAlertWithItsReason_data();
    void unsentReceiptIsAnAlertWithItsReason();
    void fiscalTaskOnFullDisk();
};

// For each provider the rows cover sale, copy, return and slip; only Contact also has a return
// copy, so Contact gets five rows and unistream four.
void TestPrinting::routes_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("fiskal");
    QTest::addColumn<QString>("contains"); // in the task (a slip's HTML decoded)
    QTest::addColumn<QString>("lacks");
    QTest::addColumn<bool>("recorded"); // the row holds the task name, awaiting the answer
    QTest::addColumn<int>("printed"); // the printed mark, -1: none

    const int none = -1;
    // "unistream" is lower-case while the record stores "Unistream", so the print calls receive a
    // provider name that differs from the stored one in case.
    for (const QString provider : {"Contact", "unistream"}) {
        const bool contact = provider == "Contact";
        const QString returnTitle = contact ? "ВОЗВРАТА ПРОДАЖИ" : "КАССОВЫЙ ЧЕК ВОЗВРАТА";
        // The lambda returns addRow's QTestData so the values can be streamed onto it, giving row
        // names such as "Contact sale".
        const auto row = [&provider](const char *name) -> QTestData & {
            return QTest::addRow("%s %s", qPrintable(provider), name);
        };
        // A fiscal sale records its task name in the row and sets the printed mark to 1.
        row("sale") << provider << Kind::Sale << true << "b;0;;"
                    << "" << true << 1;
        // A copy must not ask the register for a fiscal mark and leaves both the task name and the
        // printed mark NULL.
        row("copy") << provider << Kind::Sale << false << "cut_check;"
                    << "get_fiscal_mark" << false << none;
        // A fiscal return is recorded like a sale but sets the printed mark to 0.
        row("return") << provider << Kind::Return << true << returnTitle << "b;0;;" << true << 0;
        if (contact)
            row("return copy") << provider << Kind::Return << false << returnTitle << "b;1;;"
                               << false << none;
        // The slip carries the fiscal mark and the document number the answer brought.
        row("slip") << provider << Kind::Slip << false << "ФПД:         0123456789"
                    << "ФПД:         77" << false << none;
    }
}

void TestPrinting::routes()
{
    QFETCH(QString, provider);
    QFETCH(Kind, kind);
    QFETCH(bool, fiskal);
    QFETCH(QString, contains);
    QFETCH(QString, lacks);
    QFETCH(bool, recorded);
    QFETCH(int, printed);

    TestWorld world;
    unistream::writeSettings(world);
    const quint64 trId = 1001;
    if (provider == "unistream") {
        // The unistream source reads the transfer from the transfer database, so it must exist
        // there; Contact composes from the stored command XML.
        UNISTREAM_CREATE_DB(world, transfers);
        QVERIFY(transfers.addTransfer(unistream::transfer(int(trId))));
    }
    QUnistreamDB db;
    TransactionInfo r = record(provider == "Contact" ? "Contact" : "Unistream", trId);
    r.command = contactXml(int(trId));
    db.slotStoreTransactionOnDB(wrap(r));
    // A slip needs an answered receipt: the row is given a task name, then fiscal info is saved
    // under that name as an answer would save it.
    if (kind == Kind::Slip) {
        db.setFiskalCheckFName(1, "print-sold.txt");
        db.saveFiskalInfoByCheck("print-sold.txt", "77", "0123456789");
    }
    QSignalSpy status(&db, &QUnistreamDB::sigErrorMessage);

    switch (kind) {
    case Kind::Sale:
        db.printSaleCheck(1, trId, fiskal, provider);
        break;
    case Kind::Return:
        db.printReturnSaleCheck(1, trId, fiskal, provider);
        break;
    case Kind::Slip:
        db.printSlipSaleCheck(1, trId, provider);
        break;
    }

    // Each route writes exactly one task and raises no error message.
    const QStringList tasks = QDir(world.shared()).entryList({"print-*.txt"}, QDir::Files);
    QCOMPARE(tasks.size(), 1);
    QCOMPARE(status.size(), 0);
    QString text = readAll(world.shared() + '/' + tasks.first());
    // Only the middle field is decoded, as base64url.
    if (kind == Kind::Slip) // "printSlip;" + the HTML in base64url + ";"
        text = QString::fromUtf8(QByteArray::fromBase64(text.section(';', 1, 1).toLatin1(),
                                                        QByteArray::Base64UrlEncoding));
    QVERIFY2(text.contains(contains), qPrintable(text));
    if (!lacks.isEmpty())
        QVERIFY2(!text.contains(lacks), qPrintable(text));
    JournalReader reader;
    // The row holds the task's file name only when the route records a fiscal task.
    QCOMPARE(reader.column(1, "fiskal_check_fname").toString() == tasks.first(), recorded);
    const QVariant mark = reader.column(1, "is_printed");
    // A NULL mark maps to -1, the data's "none".
    QCOMPARE(mark.isNull() ? -1 : mark.toInt(), printed);
}

// One row goes through copy, sale, return and slip in turn, with the provider spelled in three
// different cases.
void TestPrinting::contactPrintDispatch()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    QUnistreamDB db;
    TransactionInfo r = record(QStringLiteral("Contact"), 555);
    r.command = contactXml(555);
    db.slotStoreTransactionOnDB(wrap(r));
    JournalReader reader;
    QDir shared(world.shared());
    const QStringList taskFilter = {QStringLiteral("print-*.txt")};

    // A non-fiscal copy records nothing.
    db.printSaleCheck(1, 555, false, QStringLiteral("CONTACT"));
    // The copy writes a task yet leaves both columns NULL.
    QCOMPARE(shared.entryList(taskFilter).size(), 1);
    QVERIFY(reader.column(1, QStringLiteral("fiskal_check_fname")).isNull());
    QVERIFY(reader.column(1, QStringLiteral("is_printed")).isNull());

    db.printSaleCheck(1, 555, true, QStringLiteral("contact"));
    QCOMPARE(shared.entryList(taskFilter).size(), 2);
    const QString saleTask = reader.column(1, QStringLiteral("fiskal_check_fname")).toString();
    QVERIFY(shared.exists(saleTask));
    QCOMPARE(reader.column(1, QStringLiteral("is_printed")).toInt(), 1);

    db.printReturnSaleCheck(1, 555, true, QStringLiteral("Contact"));
    const QString returnTask = reader.column(1, QStringLiteral("fiskal_check_fname")).toString();
    // The return records its own task in place of the sale's.
    QVERIFY(returnTask != saleTask);
    QVERIFY(shared.exists(returnTask));
    QCOMPARE(reader.column(1, QStringLiteral("is_printed")).toInt(), 0);

    db.printSlipSaleCheck(1, 555, QStringLiteral("Contact"));
    // The slip writes a fourth task but leaves the awaited name on the return's task.
    QCOMPARE(shared.entryList(taskFilter).size(), 4);
    QCOMPARE(reader.column(1, QStringLiteral("fiskal_check_fname")).toString(), returnTask);
}

void TestPrinting::failedPrintRecordsNothing()
{
    TestWorld world;
    // The transfer database path points to a file that does not exist, so any Unistream print must
    // fail to read its transfer.
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())},
                         {QStringLiteral("Base/pathDB"), QVariant(world.root() + "/none.fdb")},
                         {QStringLiteral("Base/srvDB"), QVariant(QString())}});
    QUnistreamDB db;
    TransactionInfo contact = record(QStringLiteral("Contact"), 9);
    contact.command = QStringLiteral("this is not XML");
    db.slotStoreTransactionOnDB(wrap(contact));
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Unistream"), 10)));

    QSignalSpy status(&db, &QUnistreamDB::sigErrorMessage);
    QSignalSpy changed(&db, &QUnistreamDB::sigNewTransaction);
    // Four failures: Contact XML that does not parse, a Unistream sale and a return with no
    // transfer to read, and a source name not known.
    db.printSaleCheck(1, 9, true, QStringLiteral("Contact"));
    db.printSaleCheck(2, 10, true, QStringLiteral("Unistream"));
    db.printReturnSaleCheck(2, 10, true, QStringLiteral("Unistream"));
    db.printSaleCheck(2, 10, true, QStringLiteral("Western"));

    // Each failure gives one status message naming the transfer; the first one names transfer 9.
    QCOMPARE(status.size(), 4);
    QCOMPARE(status.at(0).at(0).toString(),
             QStringLiteral("Чек по переводу 9 не отправлен на печать!"));
    QCOMPARE(changed.size(), 0);
    JournalReader reader;
    for (int id : {1, 2}) {
        QVERIFY(reader.column(id, QStringLiteral("fiskal_check_fname")).isNull());
        QVERIFY(reader.column(id, QStringLiteral("is_printed")).isNull());
    }
    // No failed print may leave a task file behind.
    QCOMPARE(QDir(world.shared()).entryList(QDir::Files), QStringList());
}


// The fiscal task is written into the journal's fiscal_tasks before its file reaches the shared
// folder.
void TestPrinting::fiscalTaskRecordedBeforeItsFile()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    QUnistreamDB db;
    TransactionInfo contact = record(QStringLiteral("Contact"), 4242);
    contact.command = contactXml(4242);
    db.slotStoreTransactionOnDB(wrap(contact));

    // The source's own step between composing and writing sees the journal as the register
    // would find it after a crash right there: the row waits for a task that is not written yet.
    QString nameAtWrite;
    QStringList filesAtWrite;
    // The provider is called directly with a write step that only lists the folder and returns
    // true, so no file is written.
    const bool written = db.contactProvider()->printSaleCheck(
            contactXml(4242), true, false, QStringLiteral("print-probe.txt"),
            [&](const QString &folder, const QString &) {
                filesAtWrite = QDir(folder).entryList(QDir::Files);
                return true;
            });
    QVERIFY(written);
    // At the moment of writing the folder is still empty.
    QCOMPARE(filesAtWrite, QStringList());

    db.printSaleCheck(1, 4242, true, QStringLiteral("Contact"));
    JournalReader reader;
    // The real print records the task name in the row; that same name must exist as a file.
    nameAtWrite = reader.column(1, QStringLiteral("fiskal_check_fname")).toString();
    QVERIFY(QFile::exists(world.shared() + QLatin1Char('/') + nameAtWrite));
    const QList<QVariantList> tasks = reader.select(
            "SELECT row_id, kind, task_name, folder, state, total_kop FROM fiscal_tasks");
    QCOMPARE(tasks.size(), 1);
    // The fiscal_tasks row links the journal row, the kind "sale", the task name and its folder,
    // in state "written", with the total in the total_kop column.
    QCOMPARE(tasks.at(0),
             (QVariantList{1, "sale", nameAtWrite, world.shared(), "written", 103000}));

    // The answer completes the task and the row in one step.
    QSignalSpy completed(&db, &QUnistreamDB::sigDataForNonFiskalCheckCompleted);
    // The answer file is the task name with ".answer" appended.
    QVERIFY(SampleData::writeWhole(
            world.shared() + QLatin1Char('/') + nameAtWrite + QStringLiteral(".answer"),
            SampleData::answerLine("get_fiscal_mark",
                                   SampleData::markXml("fiskalDocId=\"31\" fiskalMark=\"77\""))));
    // scanAnswers() is called directly, with no worker thread running, so the answer is handled
    // before it returns.
    db.scanAnswers();
    QCOMPARE(completed.size(), 1);
    // The task becomes "answered" and keeps the mark and document id; the row's awaited name is
    // cleared and its mark filled.
    QCOMPARE(reader.select("SELECT state, fiskal_mark, fiskal_doc_id FROM fiscal_tasks"),
             (QList<QVariantList>{{"answered", "77", "31"}}));
    QCOMPARE(reader.column(1, QStringLiteral("fiskal_check_fname")).toString(), QString());
    QCOMPARE(reader.column(1, QStringLiteral("fiskal_mark")).toString(), QStringLiteral("77"));
}

// A failed fiscal print leaves the row waiting for its earlier task, marks its own task "failed",
// and emits one status message.
void TestPrinting::unwritableTaskGivesBackPreviousWait()
{
    TestWorld world;
    // Where the shared folder should be stands a file: no task can be written there, whoever
    // runs the program.
    const QString blocked = world.root() + QStringLiteral("/blocked");
    // A plain file sits where the shared folder should be, so no task file can be created inside
    // it.
    QVERIFY(SampleData::writeWhole(blocked, "not a folder"));
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(blocked)}});
    QUnistreamDB db;
    TransactionInfo contact = record(QStringLiteral("Contact"), 4242);
    contact.command = contactXml(4242);
    db.slotStoreTransactionOnDB(wrap(contact));
    // The row waits for the answer to an earlier receipt.
    db.setFiskalCheckFName(1, QStringLiteral("print-earlier.txt"));

    QSignalSpy status(&db, &QUnistreamDB::sigErrorMessage);
    db.printSaleCheck(1, 4242, true, QStringLiteral("Contact"));
    QCOMPARE(status.size(), 1);
    JournalReader reader;
    QCOMPARE(reader.column(1, QStringLiteral("fiskal_check_fname")).toString(),
             QStringLiteral("print-earlier.txt"));
    QVERIFY(reader.column(1, QStringLiteral("is_printed")).isNull());
    QCOMPARE(reader.select("SELECT state FROM fiscal_tasks"), (QList<QVariantList>{{"failed"}}));
    // The list of awaited task names holds only the earlier one.
    QCOMPARE(db.getCheckFileNames(), QStringList({"print-earlier.txt"}));
}

void TestPrinting::unsentReceiptIsAnAlertWithItsReason_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("command"); // the Contact document kept in the row
    // FileSizeLimit caps how many bytes a file may take: 0 refuses any byte, 64 lets part of the
    // task through.
    QTest::addColumn<qint64>("room"); // bytes a file may hold on the disk; -1: no limit
    QTest::addColumn<QByteArray>("settingsBytes"); // put in place of the settings file
    // "%shared" and "%settings" stand for the shared folder and the settings file.
    QTest::addColumn<QString>("reasonStart");
    QTest::addColumn<QString>("reasonHas");
    const QString document = contactXml(77);
    // The full-disk reason ends with FileSizeLimit's own refusal text and a full stop.
    const QString fullDisk = ".txt не записан: " + FileSizeLimit::refusalText() + ".";
    const QByteArray none;
    QTest::newRow("Contact document broken")
            << "Contact" << "this is not XML" << qint64(-1) << none
            << "документ операции Contact в журнале не читается" << "";
    QTest::newRow("transfer not in the database")
            << "Unistream" << "" << qint64(-1) << none << "перевод 77 не прочитан из базы переводов"
            << "";
    QTest::newRow("unknown source")
            << "Western" << document << qint64(-1) << none
            << "источник операции «Western» программе не известен" << "";
    QTest::newRow("disk full") << "Contact" << document << qint64(0) << none
                               << "файл задания %shared/print-" << fullDisk;
    QTest::newRow("disk full after part of the task")
            << "Contact" << document << qint64(64) << none << "файл задания %shared/print-"
            << ".txt не записан: на диск легли 64 байт из ";
    // 256 zero bytes written over the settings file must be reported as spoiled, for both sources.
    const QString unreadable = "%settings испорчен или недоступен (внутри нулевые байты).";
    for (const QString provider : {"Contact", "Unistream"})
        QTest::addRow("%s, settings file zeroed", qPrintable(provider))
                << provider << document << qint64(-1) << QByteArray(256, '\0') << unreadable
                << "";
}

// Every failure must give one status message and one alert that names its reason, record nothing
// and leave no file anywhere.
void TestPrinting::unsentReceiptIsAnAlertWithItsReason()
{
    QFETCH(QString, provider);
    QFETCH(QString, command);
    QFETCH(qint64, room);
    QFETCH(QByteArray, settingsBytes);
    QFETCH(QString, reasonStart);
    QFETCH(QString, reasonHas);
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())},
                         {QStringLiteral("Base/pathDB"), QVariant(world.root() + "/none.fdb")},
                         {QStringLiteral("Base/srvDB"), QVariant(QString())}});
    // The settings file is in the current directory; its absolute path appears in the expected
    // reason.
    const QString settingsFile = QDir::current().absoluteFilePath("unistream_converter.ini");
    // The placeholders are replaced here because the paths are known only once the world exists.
    reasonStart.replace("%shared", world.shared());
    reasonStart.replace("%settings", "файл настроек " + settingsFile);
    QUnistreamDB db;
    TransactionInfo r = record(provider, 77);
    r.command = command;
    db.slotStoreTransactionOnDB(wrap(r));
    // The settings file is spoiled after the row is stored, so only the print step meets it.
    if (!settingsBytes.isEmpty()) {
        QFile settings(settingsFile);
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(settings.write(settingsBytes), qint64(settingsBytes.size()));
    }

    QSignalSpy status(&db, &QUnistreamDB::sigErrorMessage);
    QSignalSpy alerts(&db, &QUnistreamDB::sigAlert);
    QSignalSpy changed(&db, &QUnistreamDB::sigNewTransaction);
    {
        // The limit lives only inside this block, so it is lifted before the journal is read
        // below.
        std::unique_ptr<FileSizeLimit> full;
        if (room >= 0) {
            full = std::make_unique<FileSizeLimit>(room);
            // When the platform cannot apply the limit, the row is skipped rather than failed.
            if (!full->isActive())
                QSKIP(qPrintable(full->why()));
        }
        // A full disk refuses the journal's own record of a fiscal task before its file is
        // written (fiscalTaskOnFullDisk); here the file itself is refused, so a copy is printed.
        db.printSaleCheck(1, 77, room < 0, provider);
    }

    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toString(),
             QStringLiteral("Чек по переводу 77 не отправлен на печать!"));
    QCOMPARE(alerts.size(), 1);
    const QString alert = alerts.at(0).at(0).toString();
    // The alert is the status text plus "Причина: " and the reason, and it must end with a full
    // stop.
    const QString prefix = "Чек по переводу 77 не отправлен на печать! Причина: " + reasonStart;
    QVERIFY2(alert.startsWith(prefix), qPrintable(alert));
    QVERIFY2(alert.contains(reasonHas), qPrintable(alert));
    QVERIFY2(alert.endsWith("."), qPrintable(alert));
    QCOMPARE(changed.size(), 0);
    JournalReader reader;
    QVERIFY(reader.column(1, QStringLiteral("fiskal_check_fname")).isNull());
    QVERIFY(reader.column(1, QStringLiteral("is_printed")).isNull());
    // Hidden files are listed too, so a leftover temporary file from a partial write would also
    // fail the test.
    QCOMPARE(QDir(world.shared()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Not under the defaults either: only the settings file and the folder they would create.
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"unistream_converter.ini"}));
}

// With no room on the disk, the fiscal print fails when the journal records the task, before any
// file is tried.
void TestPrinting::fiscalTaskOnFullDisk()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    QUnistreamDB db;
    TransactionInfo contact = record(QStringLiteral("Contact"), 77);
    contact.command = contactXml(77);
    db.slotStoreTransactionOnDB(wrap(contact));
    QSignalSpy status(&db, &QUnistreamDB::sigErrorMessage);
    QSignalSpy alerts(&db, &QUnistreamDB::sigAlert);
    {
        // A limit of 0 refuses any byte, so the journal's insert into fiscal_tasks is refused.
        FileSizeLimit full(0);
        if (!full.isActive())
            QSKIP(qPrintable(full.why()));
        db.printSaleCheck(1, 77, true, QStringLiteral("Contact"));
    }
    // The journal did not take the task's record, so no task was written: one alert says why.
    QCOMPARE(status.size(), 1);
    QCOMPARE(alerts.size(), 1);
    QVERIFY2(alerts.at(0).at(0).toString().startsWith(
                     QStringLiteral("Журнал операций не принял запись")),
             qPrintable(alerts.at(0).at(0).toString()));
    QCOMPARE(QDir(world.shared()).entryList(QDir::Files), QStringList());
    JournalReader reader;
    QVERIFY(reader.column(1, QStringLiteral("fiskal_check_fname")).isNull());
    // No fiscal_tasks row survives the refused insert, and the journal row keeps no task name.
    QCOMPARE(reader.value(QStringLiteral("SELECT count(*) FROM fiscal_tasks")).toInt(), 0);
}

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
