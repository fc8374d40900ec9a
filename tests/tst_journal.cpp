/*
 * Tests the local SQLite journal behind QUnistreamDB: its creation on first start, row numbering
 * after a clear, printed flags, fiscal lookups, the resume point kept for Unistream scans, a
 * journal that cannot be opened, and how register answer files reach their rows. Each test builds
 * its own TestWorld, drives QUnistreamDB or JournalStore and FiscalTasks directly, and checks the
 * outcome through JournalReader, signal spies and LogCapture. The answer tests write
 * "<task>.answer" files into the folder named by Base/path and call scanAnswers, then check which
 * files are taken, left in place, or renamed with ".unusable" or ".stale".
 */
#include "journal/journalstore.h"
#include "journal/qunistreamdb.h"
#include "journalreader.h"
#include "logcapture.h"
#include "providers/qcontactprovider.h"
#include "providers/transactioninfo.h"
#include "sampledata.h"
#include "settings/settingsstore.h"
#include "testworld.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QtTest>

#include <sys/stat.h>

namespace {
using SampleData::answerLine;
using SampleData::markXml;
using SampleData::record;

// The store slot takes its record inside a QVariant.
QVariant wrap(const TransactionInfo &r)
{
    return QVariant::fromValue(r);
}

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT
private slots:
    void firstStartCreatesJournal();
    void clearRestartsIds();
    void markAsPrinted();
    void fiscalDataOfMissingRowIsEmpty();
    void checkFileNamesSkipNullAndEmpty();
    void intakeStoresAndAdvancesResumePoint();
    void sameTransferTakenOnce();
    void unreadableDateKeepsOperation();
    void unopenableJournalRetriesUnderNewName();
    void answerReachesItsRow_data();
    void answerReachesItsRow();
    void answerForUnknownTaskStays();
    void unusableAnswerPutAsideOnceSettled();
    void answerThatIsNoFileIsNeverRead_data();
    void answerThatIsNoFileIsNeverRead();
    void answerBesideItsTask();
    void answerWrittenInTwoStepsIsTaken();
    void answerOlderThanItsTaskSetAside();
    void taskNameUsedBeforeIsRefusedQuietly();
};

void TestJournal::firstStartCreatesJournal()
{
    TestWorld world;
    {
        LogCapture log;
        QUnistreamDB db;
        // A first start creates the journal without any critical message, logging "Create table"
        // exactly once.
        QCOMPARE(log.messages(QtCriticalMsg), QStringList());
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Create table")), 1);
        db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 1)));
    }
    // The journal file lives under the user's home, in the Zovar folder.
    QVERIFY(QFile::exists(world.home() + QStringLiteral("/Zovar/db_local.sqlite")));
    {
        JournalReader reader;
        // The trans_id_desc index exists, and the journal runs in WAL mode.
        QCOMPARE(reader.value(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' "
                                             "AND name='trans_id_desc'"))
                         .toString(),
                 QStringLiteral("trans_id_desc"));
        QCOMPARE(reader.value(QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("wal"));
    }
    LogCapture log;
    // A second start finds the existing journal, logs nothing critical and keeps its row.
    QUnistreamDB again;
    QCOMPARE(log.messages(QtCriticalMsg), QStringList());
    JournalReader reader;
    QCOMPARE(reader.rows(), 1);
}

void TestJournal::clearRestartsIds()
{
    TestWorld world;
    QUnistreamDB db;
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 1)));
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 2)));
    // After the clear, the next row is numbered 1 again; the signal's first argument is the row
    // id.
    db.slotClearDB();
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 3)));
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(2).at(0).toInt(), 1);
    JournalReader reader;
    QCOMPARE(reader.rows(), 1);
}

void TestJournal::markAsPrinted()
{
    TestWorld world;
    QUnistreamDB db;
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 1)));
    // The spy starts after storing, so only the two marks are counted.
    QSignalSpy changed(&db, &QUnistreamDB::sigNewTransaction);
    JournalReader reader;
    // is_printed is NULL until a row is first marked; passing false sets it to 0, not back to
    // NULL.
    QVERIFY(reader.column(1, QStringLiteral("is_printed")).isNull());
    db.slotMarkCheckAsPrinted(1);
    QCOMPARE(reader.column(1, QStringLiteral("is_printed")).toInt(), 1);
    db.slotMarkCheckAsPrinted(1, false);
    QCOMPARE(reader.column(1, QStringLiteral("is_printed")).toInt(), 0);
    QCOMPARE(changed.size(), 2);
}

void TestJournal::fiscalDataOfMissingRowIsEmpty()
{
    TestWorld world;
    QUnistreamDB db;
    LogCapture log;
    // No row 99 exists: each lookup returns an empty string and logs no critical message.
    QCOMPARE(db.getFiskalMark(99), QString());
    QCOMPARE(db.getFiskalDocId(99), QString());
    QCOMPARE(db.getCommand(99), QString());
    QCOMPARE(log.messages(QtCriticalMsg), QStringList());
}

void TestJournal::checkFileNamesSkipNullAndEmpty()
{
    TestWorld world;
    QUnistreamDB db;
    for (int i = 1; i <= 4; ++i)
        db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), quint64(i))));
    // Row 1 never gets a name (NULL) and row 3 gets an empty one. Both are left out, and the rest
    // follow row order.
    db.setFiskalCheckFName(2, QStringLiteral("print-b.txt"));
    db.setFiskalCheckFName(3, QString(""));
    db.setFiskalCheckFName(4, QStringLiteral("print-d.txt"));
    QCOMPARE(db.getCheckFileNames(), QStringList({"print-b.txt", "print-d.txt"}));
}

void TestJournal::intakeStoresAndAdvancesResumePoint()
{
    TestWorld world;
    QUnistreamDB db;
    SettingsStore settings;
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);

    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 77)));
    // A Contact record does not move the resume point.
    QCOMPARE(settings.getStartSlipNum(), qint64(0));
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Unistream"), 1234)));
    // A "Unistream" record sets the resume point to its number. The lowercase "unistream" one
    // below is stored but leaves the point at 1234.
    QCOMPARE(settings.getStartSlipNum(), qint64(1234));
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("unistream"), 2000)));
    QCOMPARE(settings.getStartSlipNum(), qint64(1234));

    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(0).at(0).toInt(), 1);
    QCOMPARE(stored.at(1).at(0).toInt(), 2);
    QCOMPARE(stored.at(2).at(0).toInt(), 3);

    JournalReader reader;
    // Row 2 holds the fields of the sample record for number 1234 as given.
    QCOMPARE(reader.column(2, QStringLiteral("tr_id")).toLongLong(), 1234);
    QCOMPARE(reader.column(2, QStringLiteral("datetime")).toString(), QStringLiteral("2023-03-15"));
    QCOMPARE(reader.column(2, QStringLiteral("command")).toString(), QStringLiteral("cmd-1234"));
    QCOMPARE(reader.column(2, QStringLiteral("summa")).toDouble(), 1515.5);
    QCOMPARE(reader.column(2, QStringLiteral("fio_from_to")).toString(),
             QStringLiteral("Иванов И И (РОССИЯ) -> Петров П П (КИРГИЗИЯ)"));
    QCOMPARE(reader.column(2, QStringLiteral("operation")).toString(),
             QStringLiteral("Оплата услуг"));
    QCOMPARE(reader.column(2, QStringLiteral("alter_control")).toString(), QStringLiteral("1234"));
    // The provider name is stored as it came, in lowercase.
    QCOMPARE(reader.column(3, QStringLiteral("provider")).toString(), QStringLiteral("unistream"));

    // A variant that holds no record is stored as an empty record.
    db.slotStoreTransactionOnDB(QVariant(42));
    QCOMPARE(stored.size(), 4);
    QCOMPARE(reader.column(4, QStringLiteral("tr_id")).toLongLong(), 0);
}

void TestJournal::sameTransferTakenOnce()
{
    TestWorld world;
    QUnistreamDB db;
    SettingsStore settings;
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Unistream"), 1001)));
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Unistream"), 1002)));
    // The window saved an older start number: the scan hands 1001 over once more.
    settings.setStartSlipNum(1000);
    // 1001 is already in the journal, so it is not stored again, but the resume point still moves
    // from 1000 to 1001.
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Unistream"), 1001)));
    QCOMPARE(stored.size(), 2);
    QCOMPARE(settings.getStartSlipNum(), qint64(1001));
    // Contact operations keep their own numbering and are all stored.
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 1001)));
    QCOMPARE(stored.size(), 3);
    JournalReader reader;
    QCOMPARE(reader.rows(), 3);
}

void TestJournal::unreadableDateKeepsOperation()
{
    TestWorld world;
    QUnistreamDB db;
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
    TransactionInfo r = record(QStringLiteral("Contact"), 5);
    // A null date time is stored as today's date in yyyy-MM-dd form.
    r.datetime = QDateTime();
    db.slotStoreTransactionOnDB(wrap(r));
    QCOMPARE(stored.size(), 1);
    JournalReader reader;
    QCOMPARE(reader.column(1, QStringLiteral("datetime")).toString(),
             QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

void TestJournal::unopenableJournalRetriesUnderNewName()
{
    TestWorld world;
    // "blocker" is a plain file, so no home folder can exist under it and the journal cannot be
    // created.
    QVERIFY(SampleData::writeWhole(world.root() + QStringLiteral("/blocker"), "x"));
    qputenv("HOME", QFile::encodeName(world.root() + QStringLiteral("/blocker/home")));
    LogCapture log;
    QUnistreamDB db;
    QSignalSpy status(&db, &QUnistreamDB::sigErrorMessage);
    // Connection names are counted after construction, so the check below sees only what the store
    // attempt adds.
    const int names = QSqlDatabase::connectionNames().size();
    QSignalSpy stored(&db, &QUnistreamDB::sigNewTransactionPrint);
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Unistream"), 5)));
    // No row exists and none is announced; the status signal fires twice.
    QCOMPARE(db.getTransactionCount(), 0);
    QCOMPARE(stored.size(), 0);
    QCOMPARE(status.size(), 2);
    QCOMPARE(status.at(0).at(0).toString(),
             QStringLiteral("Не могу подключиться к локальной базе чеков! Проверьте доступ."));
    // The store attempt adds two connection names, one for each try, each under a new name.
    QCOMPARE(QSqlDatabase::connectionNames().size(), names + 2);
    // Three critical lines, each saying the journal could not be reached.
    QCOMPARE(log.count(QtCriticalMsg,
                       QStringLiteral("Не могу подключиться к локальной базе данных чеков!")),
             3);
    SettingsStore settings;
    // Nothing was stored, so the resume point stays at 0.
    QCOMPARE(settings.getStartSlipNum(), qint64(0));
}

void TestJournal::answerReachesItsRow_data()
{
    // How answers are read is AnswerFile's; here: what reaches the row, bound as it came.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("docId");
    QTest::addColumn<bool>("released");

    QTest::newRow("fiscal data") << answerLine(
            "get_fiscal_mark", markXml(QStringLiteral("fiskalDocId=\"15\" fiskalMark=\"405\"")))
                                 << "405"
                                 << "15" << true;
    // A first line that is no answer keeps the file from being used, even though a valid line
    // follows: nothing reaches the row and the file stays.
    QTest::newRow("no fiscal data") << QByteArray("x;y;z\n")
                    + answerLine("get_fiscal_mark",
                                 markXml(QStringLiteral("fiskalDocId=\"15\" fiskalMark=\"405\"")))
                                    << ""
                                    << "" << false;
    // The values reach the row exactly as written, with &quot; read as a quote character; the SQL
    // in them is stored as plain text.
    QTest::newRow("quotes and SQL") << answerLine(
            "get_fiscal_mark",
            markXml(QStringLiteral("fiskalDocId=\"1&quot; OR 1=1; --\" "
                                   "fiskalMark=\"x'); DROP TABLE transactions; --\"")))
                                    << "x'); DROP TABLE transactions; --"
                                    << "1\" OR 1=1; --" << true;
}

void TestJournal::answerReachesItsRow()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, mark);
    QFETCH(QString, docId);
    QFETCH(bool, released);

    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    QUnistreamDB db;
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 1)));
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 2)));
    const QString task = QStringLiteral("print-2026-12-13_10_00_00_000.txt");
    // Row 2 awaits the task that is answered; row 1 awaits another name, so only row 2 may change.
    db.setFiskalCheckFName(2, task);
    db.setFiskalCheckFName(1, QStringLiteral("print-2026-12-13_09_00_00_000.txt"));
    const QString answer = world.shared() + QLatin1Char('/') + task + QStringLiteral(".answer");
    QVERIFY(SampleData::writeWhole(answer, content));

    QSignalSpy completed(&db, &QUnistreamDB::sigDataForNonFiskalCheckCompleted);
    db.scanAnswers();

    // An answer without fiscal data is left for its writer.
    QCOMPARE(QFile::exists(answer), !released);
    JournalReader reader;
    QCOMPARE(reader.column(2, QStringLiteral("fiskal_mark")).toString(), mark);
    QCOMPARE(reader.column(2, QStringLiteral("fiskal_doc_id")).toString(), docId);
    // A used answer clears the row's task name; an unused one leaves it.
    QCOMPARE(reader.column(2, QStringLiteral("fiskal_check_fname")).toString(),
             released ? QString() : task);
    QCOMPARE(completed.size(), released ? 1 : 0);
    if (released)
        QCOMPARE(completed.at(0).at(0).toInt(), 2);
    // The other row is untouched.
    QCOMPARE(reader.rows(), 2);
    QVERIFY(reader.column(1, QStringLiteral("fiskal_mark")).isNull());
    // Rows still waiting for a task keep their names in the list.
    QCOMPARE(db.getCheckFileNames().size(), released ? 1 : 2);
}

void TestJournal::answerForUnknownTaskStays()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    QUnistreamDB db;
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 1)));
    db.setFiskalCheckFName(1, QStringLiteral("print-a.txt"));
    const QString xml = markXml(QStringLiteral("fiskalDocId=\"1\" fiskalMark=\"2\""));
    // No row awaits print-zzz.txt, so this answer stays where it is.
    const QString stray = world.shared() + QStringLiteral("/print-zzz.txt.answer");
    QVERIFY(SampleData::writeWhole(stray, answerLine("get_fiscal_mark", xml)));
    // Two useful lines: the first fills the row, the second finds no row any more.
    QVERIFY(SampleData::writeWhole(world.shared() + QStringLiteral("/print-a.txt.answer"),
                                   answerLine("get_fiscal_mark", xml) + "\n"
                                           + answerLine("get_fiscal_mark", xml)));
    QSignalSpy completed(&db, &QUnistreamDB::sigDataForNonFiskalCheckCompleted);
    db.scanAnswers();
    QVERIFY(QFile::exists(stray));
    // One completion only, although the second answer file holds two useful lines.
    QCOMPARE(completed.size(), 1);
    QCOMPARE(db.getFiskalMark(1), QStringLiteral("2"));
}

void TestJournal::unusableAnswerPutAsideOnceSettled()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    QUnistreamDB db;
    // The first scan below leaves the error answer in place without an alert; only after the
    // settle time do later scans rename it to ".unusable".
    db.setAnswerSettleTime(300);
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 1)));
    db.setFiskalCheckFName(1, QStringLiteral("print-a.txt"));
    const QString answer = world.shared() + QStringLiteral("/print-a.txt.answer");
    QVERIFY(SampleData::writeWhole(answer, "error;1;;no paper"));
    QSignalSpy alerts(&db, &QUnistreamDB::sigAlert);
    db.scanAnswers();
    QVERIFY(QFile::exists(answer));
    QCOMPARE(alerts.size(), 0);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("без фискальных данных"));
    // The comma operator runs a scan before each check, and QTRY_VERIFY repeats both until the
    // renamed file appears or the wait ends.
    QTRY_VERIFY((db.scanAnswers(), QFile::exists(answer + QStringLiteral(".unusable"))));
    QVERIFY(!QFile::exists(answer));
    QCOMPARE(alerts.size(), 1);
    QVERIFY(alerts.at(0).at(0).toString().contains(answer + QStringLiteral(".unusable")));
    // The row still waits: nothing was made up for it.
    QCOMPARE(db.getCheckFileNames(), QStringList({"print-a.txt"}));
}

void TestJournal::answerThatIsNoFileIsNeverRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file of this user") << "link";
    QTest::newRow("named pipe") << "pipe";
    QTest::newRow("folder") << "folder";
}

void TestJournal::answerThatIsNoFileIsNeverRead()
{
    QFETCH(QString, kind);
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    QUnistreamDB db;
    // A settle time of 0 rules the wait out: whatever happens here comes from the kind of entry,
    // not from timing.
    db.setAnswerSettleTime(0);
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 1)));
    db.setFiskalCheckFName(1, QStringLiteral("print-a.txt"));
    // Elsewhere, a file that reads as a whole answer, with a secret for its mark.
    const QString secret = world.root() + QStringLiteral("/secret.txt");
    const QByteArray secretBytes
            = answerLine("get_fiscal_mark", markXml("fiskalDocId=\"9\" fiskalMark=\"Tajna\""));
    QVERIFY(SampleData::writeWhole(secret, secretBytes));
    const QString answer = world.shared() + QStringLiteral("/print-a.txt.answer");
    // The answer name becomes a link to the secret file, a named pipe with mode 0600, or a folder.
    if (kind == "link")
        QVERIFY(QFile::link(secret, answer));
    else if (kind == "pipe")
        QCOMPARE(mkfifo(QFile::encodeName(answer).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(answer));

    QSignalSpy completed(&db, &QUnistreamDB::sigDataForNonFiskalCheckCompleted);
    QSignalSpy alerts(&db, &QUnistreamDB::sigAlert);
    LogCapture log;
    // Three scans, yet the warning naming the entry is logged only once.
    for (int i = 0; i < 3; ++i)
        db.scanAnswers();
    QCOMPARE(completed.size(), 0);
    QCOMPARE(alerts.size(), 0);
    QCOMPARE(db.getFiskalMark(1), QString());
    QCOMPARE(db.getCheckFileNames(), QStringList({"print-a.txt"}));
    QCOMPARE(log.count(QtWarningMsg, answer), 1);
    // No message may carry the secret's mark.
    for (const QString &message : log.all())
        QVERIFY2(!message.contains(QStringLiteral("Tajna")), qPrintable(message));
    // The entry stays under its own name: nothing was renamed or removed.
    QCOMPARE(QDir(world.shared()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"print-a.txt.answer"}));
    // The link's target keeps its content unchanged.
    QFile kept(secret);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), secretBytes);
}

void TestJournal::answerBesideItsTask()
{
    TestWorld world;
    // Base/splitKassir is set for this test, which writes the cashier's receipt into its own
    // subfolder.
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())},
                         {QStringLiteral("Base/splitKassir"), QVariant(true)}});
    QUnistreamDB db;
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Unistream"), 1)));
    // A receipt of cashier 7, written into the cashier's folder as the source writes it.
    const QString folder = world.shared() + QStringLiteral("/7");
    QVERIFY(QDir().mkpath(folder));
    {
        JournalStore store;
        QVERIFY(store.open());
        // The task is recorded with cashier 7's folder, so its answer is looked for there and not
        // in the shared folder.
        QVERIFY(store.fiscalTasks().record(1, FiscalTasks::Kind::Sale, "print-c7.txt", folder,
                                           151500));
    }
    QVERIFY(SampleData::writeWhole(
            folder + QStringLiteral("/print-c7.txt.answer"),
            answerLine("get_fiscal_mark", markXml("fiskalDocId=\"3\" fiskalMark=\"33\""))));
    QSignalSpy completed(&db, &QUnistreamDB::sigDataForNonFiskalCheckCompleted);
    db.scanAnswers();
    QCOMPARE(completed.size(), 1);
    QCOMPARE(db.getFiskalMark(1), QStringLiteral("33"));
    // The used answer is removed from the cashier's folder.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/print-c7.txt.answer")));
}

void TestJournal::answerWrittenInTwoStepsIsTaken()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    QUnistreamDB db;
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 1)));
    db.setFiskalCheckFName(1, QStringLiteral("print-b.txt"));
    // After its answers the worker sleeps until a stop or a folder change ends the sleep.
    const int longPause = 10 * 60 * 1000;
    db.setPauses({longPause, longPause});
    LogCapture log;
    db.start();
    // Waits until the worker's first scan has been logged, so it is now in its pause.
    QTRY_VERIFY(log.count(QtDebugMsg, QStringLiteral("void QUnistreamDB::scanAnswers()")) >= 1);

    // The register server opens its answer, and writes it a moment later.
    QFile answer(world.shared() + QStringLiteral("/print-b.txt.answer"));
    // Opening creates the answer file empty; the folder change ends the pause, and the scan waited
    // for next sees the empty file.
    QVERIFY(answer.open(QIODevice::WriteOnly));
    const int scans = log.count(QtDebugMsg, QStringLiteral("void QUnistreamDB::scanAnswers()"));
    QTRY_VERIFY(log.count(QtDebugMsg, QStringLiteral("void QUnistreamDB::scanAnswers()")) > scans);
    // The content is written only after that scan. The empty file must have been left alone for
    // this write to be taken.
    QVERIFY(answer.write(
                    answerLine("get_fiscal_mark", markXml("fiskalDocId=\"9\" fiskalMark=\"99\"")))
            > 0);
    answer.close();

    // The mark reaches row 1, and the answer file is removed.
    QTRY_COMPARE(db.getFiskalMark(1), QStringLiteral("99"));
    QTRY_VERIFY(!QFile::exists(answer.fileName()));
    QVERIFY(db.stop(10000));
}

// Runs every private slot in declaration order, each _data slot feeding rows to the slot of the
// same name.
QTEST_MAIN(TestJournal)
void TestJournal::answerOlderThanItsTaskSetAside()
{
    // The clock went back and a name came round again: the answer lying under it belongs to the
    // earlier receipt, which is not this one.
    TestWorld world;
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(world.shared())}});
    QUnistreamDB db;
    db.slotStoreTransactionOnDB(wrap(record(QStringLiteral("Contact"), 1)));
    const QString task = QStringLiteral("print-2026-12-13_10_00_00_000_abcdef.txt");
    const QString answer = world.shared() + QLatin1Char('/') + task + QStringLiteral(".answer");
    const QDateTime written = QDateTime::currentDateTime();
    {
        JournalStore store;
        QVERIFY(store.open());
        FiscalTasks tasks = store.fiscalTasks();
        // The task is recorded, marked staged at `written` and confirmed, so the journal knows
        // when it was handed over.
        QVERIFY(tasks.record(1, FiscalTasks::Kind::Sale, task, world.shared(), 100));
        QVERIFY(tasks.markStaged(task, written));
        QVERIFY(tasks.confirm(1, task, true));
    }
    const QString old = markXml(QStringLiteral("fiskalDocId=\"1\" fiskalMark=\"111\""));
    QVERIFY(SampleData::writeWhole(answer, answerLine("get_fiscal_mark", old)));
    {
        QFile file(answer);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The answer's modification time is set to an hour before the task was staged.
        QVERIFY(file.setFileTime(written.addSecs(-3600), QFileDevice::FileModificationTime));
    }
    QSignalSpy alerts(&db, &QUnistreamDB::sigAlert);
    // The older answer is refused with a critical message.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Ответ кассы старше задания"));
    db.scanAnswers();
    // The old answer is renamed with ".stale", one alert names the new file, and the row still
    // waits with its task name.
    QVERIFY(!QFile::exists(answer));
    QVERIFY(QFile::exists(answer + QStringLiteral(".stale")));
    QCOMPARE(alerts.size(), 1);
    QVERIFY(alerts.at(0).at(0).toString().contains(answer + QStringLiteral(".stale")));
    QCOMPARE(db.getFiskalMark(1), QString());
    QCOMPARE(db.getCheckFileNames(), QStringList({task}));

    // Its own answer, written after the task, is taken.
    const QString own = markXml(QStringLiteral("fiskalDocId=\"2\" fiskalMark=\"222\""));
    // Written now, after the staging time, so the answer is used and removed.
    QVERIFY(SampleData::writeWhole(answer, answerLine("get_fiscal_mark", own)));
    db.scanAnswers();
    QCOMPARE(db.getFiskalMark(1), QStringLiteral("222"));
    QVERIFY(!QFile::exists(answer));
}

void TestJournal::taskNameUsedBeforeIsRefusedQuietly()
{
    // The clock went back: a new receipt's name is one the journal gave an earlier task. The
    // journal says so, changes nothing, and the printer moves on to the next name.
    TestWorld world;
    // The store is used directly, without QUnistreamDB.
    JournalStore store;
    QVERIFY(store.open());
    QVERIFY(store.insert(record(QStringLiteral("Contact"), 1), QDate(2026, 12, 1)));
    QVERIFY(store.insert(record(QStringLiteral("Contact"), 2), QDate(2026, 12, 1)));
    FiscalTasks tasks = store.fiscalTasks();
    const QString name = QStringLiteral("print-2026-12-13_10_00_00_000_abcdef.txt");
    QVERIFY(tasks.record(1, FiscalTasks::Kind::Sale, name, world.shared(), 100));
    // After a successful record, nameTaken is false.
    QVERIFY(!tasks.nameTaken());
    // The same name for row 2 is refused, and nameTaken reports why. The error text must not carry
    // SQLite's raw UNIQUE message.
    QVERIFY(!tasks.record(2, FiscalTasks::Kind::Sale, name, world.shared(), 200));
    QVERIFY(tasks.nameTaken());
    QVERIFY2(!tasks.lastError().contains(QStringLiteral("UNIQUE")), qPrintable(tasks.lastError()));
    JournalReader reader;
    // Row 2 gets no task name, and only the first task exists.
    QCOMPARE(reader.column(2, QStringLiteral("fiskal_check_fname")).toString(), QString());
    QCOMPARE(reader.value(QStringLiteral("SELECT count(*) FROM fiscal_tasks")).toInt(), 1);
}

#include "tst_journal.moc"
