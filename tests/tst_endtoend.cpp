// The built program on the whole road: a FireBird transfer database through the local server,
// Contact files in the shared folder, the register emulator answering fiscal receipts, and the
// program's own journal read back from its SQLite file. The program is killed while receipts
// are out and started again: every operation must stay exactly one row with one receipt.

#include "demodata.h"
#include "journalreader.h"
#include "registeremulator.h"
#include "testworld.h"
#include "transferdbbuilder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
struct Row
{
    QString provider;
    qint64 trId = 0;
    int isPrinted = 0;
    QString taskName;
    QString mark;
    QString docId;
};

const int waitMs = 40000;
} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void operationsBecomeReceiptsAndSlips();
    void logFileHoldsTheOutput();
    void crashWithReceiptsOutTakesNothingTwice();
    void stopRequestEndsProgramCleanly();

private:
    void startProgram();
    void startEmulator();
    bool addTransfer(int id);
    void dropContact(qint64 reference);
    QList<Row> rows();
    QString describe();
    bool allAnswered(int expected);
    int slipsWith(const QString &text) const;
    QStringList leftInShared() const;
    qint64 resumePoint() const;
    int linesOfThisRun(const QString &text) const;
    void checkJournal(const QList<qint64> &transfers, const QList<qint64> &contacts);

    QTemporaryDir m_fbDir {"/tmp/ostrel-e2e-XXXXXX"};
    QString m_dbPath;
    std::unique_ptr<TransferDbBuilder> m_db;
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<RegisterEmulator> m_emulator;
    std::unique_ptr<QProcess> m_program;
    QString m_registerFolder;
    int m_runs = 0;
    bool m_roadWorks = false;
};

void TestEndToEnd::initTestCase()
{
    // The server runs as its own user: the database lives where that user may write.
    QVERIFY(m_fbDir.isValid());
    QVERIFY(QFile::setPermissions(m_fbDir.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::WriteOther | QFileDevice::ExeOther));
    m_dbPath = m_fbDir.path() + "/transfers.fdb";
    m_db = std::make_unique<TransferDbBuilder>("127.0.0.1", m_dbPath);
    QVERIFY2(m_db->create(),
             qPrintable("FireBird server on 127.0.0.1 with the default SYSDBA "
                        "password (tools/scripts/firebird-server.sh): "
                        + m_db->lastError()));
    QVERIFY2(DemoData::addReferenceData(*m_db), qPrintable(m_db->lastError()));
    for (int id = 1; id <= 3; ++id)
        QVERIFY(addTransfer(id));

    m_world = std::make_unique<TestWorld>();
    QVERIFY(m_world->isValid());
    m_registerFolder = m_world->root() + "/register";
    m_world->writeSettings({{"Base/path", m_world->shared()},
                            {"Base/srvDB", "127.0.0.1"},
                            {"Base/pathDB", m_dbPath},
                            {"Base/startSlipNum", 0},
                            {"Base/userId", 0},
                            {"Slip/autoCheck", true},
                            {"Slip/comission", 1},
                            {"Slip/comissionContact", 1},
                            {"SlipPrint/IsAutoSlip", true},
                            {"SlipPrint/User", "ООО Проверка"},
                            {"SlipPrint/INN", "7700000000"},
                            {"SlipPrint/SNKKT", "0000000000000001"}});
}

void TestEndToEnd::cleanup()
{
    if (!QTest::currentTestFailed() || !m_program)
        return;
    QFile log(m_world->root() + QString("/ostrel-%1.log").arg(m_runs));
    if (log.open(QIODevice::ReadOnly))
        qWarning().noquote() << "Program output, last part:\n" << log.readAll().right(6000);
    qWarning().noquote() << describe();
}

void TestEndToEnd::cleanupTestCase()
{
    if (m_program) {
        m_program->kill();
        m_program->waitForFinished(10000);
    }
    m_emulator.reset();
    m_db.reset();
}

void TestEndToEnd::startProgram()
{
    ++m_runs;
    m_program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_world->home());
    env.insert("TMPDIR", m_world->temp());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    m_program->setProcessEnvironment(env);
    m_program->setWorkingDirectory(QDir::currentPath());
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    m_program->setStandardOutputFile(m_world->root() + QString("/ostrel-%1.log").arg(m_runs));
    m_program->start(OSTREL_BINARY, QStringList());
    QVERIFY2(m_program->waitForStarted(10000), qPrintable(m_program->errorString()));
}

void TestEndToEnd::startEmulator()
{
    RegisterEmulator::Options options;
    options.sharedFolder = m_world->shared();
    options.journalFolder = m_registerFolder;
    options.shiftOpen = true;
    options.pollIntervalMs = 200;
    m_emulator = std::make_unique<RegisterEmulator>(options);
    QVERIFY(m_emulator->start());
}

bool TestEndToEnd::addTransfer(int id)
{
    if (m_db->addTransfers({DemoData::transfer(id)}))
        return true;
    qWarning() << m_db->lastError();
    return false;
}

void TestEndToEnd::dropContact(qint64 reference)
{
    QVERIFY(DemoData::writeContactFile(m_world->shared(), DemoData::contactOperation(reference)));
}

QList<Row> TestEndToEnd::rows()
{
    QList<Row> result;
    // Opening a missing file would create it: the program makes its journal itself.
    const QString file = m_world->home() + "/Zovar/db_local.sqlite";
    if (!QFile::exists(file))
        return result;
    JournalReader reader(file);
    // The table may not be there yet: no rows then.
    const QList<QVariantList> found = reader.select(
            "SELECT provider, tr_id, is_printed, fiskal_check_fname, fiskal_mark, fiskal_doc_id "
            "FROM transactions ORDER BY id");
    for (const QVariantList &v : found) {
        Row r;
        r.provider = v.at(0).toString();
        r.trId = v.at(1).toLongLong();
        r.isPrinted = v.at(2).toInt();
        r.taskName = v.at(3).toString();
        r.mark = v.at(4).toString();
        r.docId = v.at(5).toString();
        result << r;
    }
    return result;
}

QString TestEndToEnd::describe()
{
    QString text = "Journal:\n";
    for (const Row &r : rows())
        text += QString("  %1 %2 printed=%3 task=%4 mark=%5 doc=%6\n")
                        .arg(r.provider)
                        .arg(r.trId)
                        .arg(r.isPrinted)
                        .arg(r.taskName, r.mark, r.docId);
    text += "Left in the shared folder: " + leftInShared().join(", ");
    return text;
}

// Every row's fiscal data came back and every row's slip was printed.
bool TestEndToEnd::allAnswered(int expected)
{
    const QList<Row> list = rows();
    if (list.size() < expected)
        return false;
    for (const Row &r : list) {
        if (r.mark.isEmpty() || slipsWith(r.mark) == 0)
            return false;
    }
    return true;
}

int TestEndToEnd::slipsWith(const QString &text) const
{
    int count = 0;
    const QDir dir(m_registerFolder);
    for (const QString &name : dir.entryList({"slip-*.html"}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(text))
            ++count;
    }
    return count;
}

QStringList TestEndToEnd::leftInShared() const
{
    return QDir(m_world->shared()).entryList(QDir::Files);
}

qint64 TestEndToEnd::resumePoint() const
{
    QSettings s(QDir::current().filePath("unistream_converter.ini"), QSettings::IniFormat);
    return s.value("Base/startSlipNum").toLongLong();
}

// One row per operation, each printed once with the fiscal data the register gave it, one
// slip carrying it, and the register's document count equal to the rows.
void TestEndToEnd::checkJournal(const QList<qint64> &transfers, const QList<qint64> &contacts)
{
    const QList<Row> list = rows();
    QList<qint64> unistreamIds;
    QList<qint64> contactIds;
    QSet<QString> docIds;
    QFile journal(m_emulator->journalFile());
    QVERIFY(journal.open(QIODevice::ReadOnly));
    const QString printed = QString::fromUtf8(journal.readAll());
    for (const Row &r : list) {
        (r.provider == "Unistream" ? unistreamIds : contactIds) << r.trId;
        QCOMPARE(r.isPrinted, 1);
        QVERIFY2(r.taskName.isEmpty(), qPrintable(r.taskName));
        QVERIFY2(QRegularExpression("^\\d{10}$").match(r.mark).hasMatch(), qPrintable(r.mark));
        docIds.insert(r.docId);
        const QString receipt = QString("fiscal document %1, fiscal mark %2,").arg(r.docId, r.mark);
        QCOMPARE(printed.count(receipt), 1);
        QCOMPARE(slipsWith("ФПД:         " + r.mark), 1);
    }
    QCOMPARE(unistreamIds, transfers);
    QCOMPARE(contactIds.size(), contacts.size());
    for (qint64 reference : contacts)
        QCOMPARE(contactIds.count(reference), 1);
    QCOMPARE(docIds.size(), list.size());
    QCOMPARE(m_emulator->lastFiskalDocId(), quint64(list.size()));
    QCOMPARE(printed.count(" fiscal sale receipt ===="), list.size());
    QCOMPARE(QDir(m_registerFolder).entryList({"slip-*.html"}).size(), list.size());
    QCOMPARE(printed.count("REFUSED"), 0);
    QCOMPARE(resumePoint(), transfers.last());
    QCOMPARE(leftInShared(), QStringList());
}

void TestEndToEnd::operationsBecomeReceiptsAndSlips()
{
    startEmulator();
    dropContact(5001);
    dropContact(5002);
    startProgram();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(5), waitMs);

    // New operations while the program runs.
    QVERIFY(addTransfer(4));
    dropContact(5003);
    QVERIFY(addTransfer(5));
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(8), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(leftInShared(), QStringList(), 10000);
    checkJournal({1, 2, 3, 4, 5}, {5001, 5002, 5003});
    m_roadWorks = !QTest::currentTestFailed();
}

void TestEndToEnd::logFileHoldsTheOutput()
{
    // The program of the test before still runs; its day's file and its standard output.
    QVERIFY(m_program);
    const auto linesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly | QIODevice::Text)
                ? QString::fromUtf8(f.readAll()).split('\n')
                : QStringList();
    };
    const QString day = m_world->temp() + "/Tarnavo/Ostrel/logs/protocol-ostrel-"
            + QDate::currentDate().toString("yyyyMMdd") + ".log";
    QStringList logged = linesOf(day);
    const QStringList output = linesOf(m_world->root() + QString("/ostrel-%1.log").arg(m_runs));
    // The last line of either may still be on its way.
    logged.removeLast();
    QVERIFY2(logged.size() > 100, qPrintable(day));
    const QSet<QString> printed(output.begin(), output.end());
    for (const QString &line : logged) {
        QVERIFY2(printed.contains(line), qPrintable(line));
        // One message, one line: every line begins with its time.
        QVERIFY2(line.startsWith('['), qPrintable(line));
        QVERIFY2(!line.contains("|Debug: "), qPrintable(line));
    }
    // The transfer database's password never reaches the log.
    const QString password = QSettings("unistream_converter.ini", QSettings::IniFormat)
                                     .value("Base/passwordDB", "vartenhol")
                                     .toString();
    QVERIFY(!password.isEmpty());
    QVERIFY(!logged.join('\n').contains(password));
}

void TestEndToEnd::crashWithReceiptsOutTakesNothingTwice()
{
    QVERIFY2(m_roadWorks, "the road before the crash does not work");
    // The register goes quiet: the next receipts are written but not answered.
    m_emulator.reset();
    QVERIFY(addTransfer(6));
    dropContact(5004);
    const auto awaiting = [this] {
        int count = 0;
        for (const Row &r : rows())
            count += r.taskName.isEmpty() ? 0 : 1;
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(awaiting(), 2, waitMs);
    QCOMPARE(rows().size(), 10);

    // The program dies with two receipts out; the register prints and answers them while it
    // is down, and another transfer arrives.
    m_program->kill();
    QVERIFY(m_program->waitForFinished(10000));
    startEmulator();
    QTRY_COMPARE_WITH_TIMEOUT(m_emulator->lastFiskalDocId(), quint64(10), 10000);
    QVERIFY(addTransfer(7));

    startProgram();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(11), waitMs);
    // Two more scans of both sources: a transfer or file taken twice would show up as a new row by
    // then.
    const QString transferScan = "void QUnistreamProvider::scan() Done";
    const QString contactScan = "void QContactProvider::scan()";
    const int transferScans = linesOfThisRun(transferScan);
    const int contactScans = linesOfThisRun(contactScan);
    QTRY_VERIFY_WITH_TIMEOUT(linesOfThisRun(transferScan) >= transferScans + 2
                                     && linesOfThisRun(contactScan) >= contactScans + 2,
                             waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(leftInShared(), QStringList(), 10000);
    checkJournal({1, 2, 3, 4, 5, 6, 7}, {5001, 5002, 5003, 5004});
}

int TestEndToEnd::linesOfThisRun(const QString &text) const
{
    QFile log(m_world->root() + QString("/ostrel-%1.log").arg(m_runs));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(log.readAll()).count(text);
}

void TestEndToEnd::stopRequestEndsProgramCleanly()
{
    QVERIFY2(m_roadWorks, "the road before the stop does not work");
    QVERIFY(m_program && m_program->state() == QProcess::Running);
    // As a service manager or a system shutdown asks: the program closes without the question,
    // its worker finishes the step it is in, and it exits normally.
    m_program->terminate();
    QVERIFY(m_program->waitForFinished(20000));
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);
    QFile log(m_world->root() + QString("/ostrel-%1.log").arg(m_runs));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray output = log.readAll();
    QVERIFY(output.contains("void MainWindow::closeWithoutQuestion()"));
    QVERIFY(!output.contains("принудительная остановка"));
    checkJournal({1, 2, 3, 4, 5, 6, 7}, {5001, 5002, 5003, 5004});
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
