// Faults as the world makes them, against the built program with the register emulator (its own
// process, answering as a slow server does), a FireBird transfer database on the local server and
// real files in a shared folder: the program killed at random moments and at each named point
// between two steps, Contact files and answers that are there before they are written, a Contact
// file that cannot be deleted, a journal another connection holds locked, a second copy. After
// each case every operation fed must be one journal row, one fiscal sale receipt whose fiscal
// data the row holds, and one slip carrying it.
//
// OSTREL_FAULT_SEED chooses the random moments (1 by default); the run ends with one line of
// figures: "Fault test: seed S, kills K, operations N, lost L, doubled D, unprinted U, ...".

#include "demodata.h"
#include "operationaudit.h"
#include "testworld.h"
#include "transferdbbuilder.h"
#include "ui/journalguard.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char *const transferScan = "void QUnistreamProvider::scan() Done";
const char *const contactScan = "void QContactProvider::scan()";
const char *const cannotRemove = "Не могу удалить файл с заданием КОНТАКТ";

// Program kills at random moments in the first case.
const int randomKills = 30;
// Nothing moved in the journal or on the register for this long: what is not done by then will
// not be done. Longer than the program waits for an answer to a task a crash may have cut short
// (30 s) before it prints that receipt again.
const int quietMs = 45000;

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Polls until the condition holds or the time is up; the event loop runs meanwhile.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return condition();
        QTest::qWait(100);
    }
    return true;
}
} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void killedAtRandomMomentsWhileOperationsArrive();
    void killedAtNamedPoint_data();
    void killedAtNamedPoint();
    void contactFileThatCannotBeDeleted();
    void journalLockedByAnotherConnection();
    void secondCopyRefused();
    void slowRegisterAfterCrash();
    void clockSetBackAfterCrash_data();
    void clockSetBackAfterCrash();
    void twoDesksOnOneFolder();
    void lockLeftEmptyByPowerCut();
    void sharedFolderDropsAndComesBack();
    void damagedJournalWaitsForItsBackup();

private:
    QString journalFile() const { return m_world->home() + "/Zovar/db_local.sqlite"; }
    QString registerFolder() const { return m_world->root() + "/register"; }
    QString logOf(int run) const { return m_world->root() + QString("/ostrel-%1.log").arg(run); }
    QString lastLog() const { return readText(logOf(m_runs)); }
    int linesOfThisRun(const QString &text) const { return lastLog().count(text); }

    // clockShift: the program's clock moved by libfaketime ("-1h", "-1d"); empty for the real one.
    QProcessEnvironment environment(const QByteArray &killAt = QByteArray(),
                                    const QString &clockShift = QString()) const;
    void launch(QProcess &process, const QString &program, const QStringList &arguments) const;
    bool startEmulator(const QStringList &options = QStringList());
    bool startProgram(const QByteArray &killAt = QByteArray(),
                      const QString &clockShift = QString());
    void killAtPointAndRestart(const QByteArray &point, const QString &clockShift);
    static QString fakeTimeLibrary();
    std::unique_ptr<QProcess> startSecondCopy();
    bool killProgram();
    bool runAsNobody();

    bool addTransfer();
    void dropContactInSteps();
    OperationAudit::Operation dropContactWhole();
    void feedFor(int ms);

    void settle();
    // The operations fed, counted in the journals of the desks (this desk's by default).
    OperationAudit::Counts audit(const QString &scenario, const QStringList &journals = {});
    void expectClean(const OperationAudit::Counts &counts);

    QTemporaryDir m_fbDir {"/tmp/ostrel-faults-XXXXXX"};
    std::unique_ptr<TransferDbBuilder> m_db;
    quint32 m_seed = 1;
    QRandomGenerator m_random;
    QElapsedTimer m_clock;
    int m_lastTransfer = 0;
    qint64 m_lastContact = 700000;
    int m_kills = 0;
    int m_operations = 0;
    OperationAudit::Counts m_total;

    // The desk of the case that runs.
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<QProcess> m_emulator;
    std::unique_ptr<QProcess> m_program;
    std::unique_ptr<QObject> m_writers; // Contact files open, not yet written
    int m_writing = 0;
    QStringList m_writeErrors;
    QList<OperationAudit::Operation> m_fed;
    int m_runs = 0;
    bool m_asNobody = false;
};

void TestFaults::initTestCase()
{
    m_clock.start();
    const QByteArray seed = qgetenv("OSTREL_FAULT_SEED");
    if (!seed.isEmpty()) {
        bool ok = false;
        m_seed = seed.toUInt(&ok);
        QVERIFY2(ok, "OSTREL_FAULT_SEED takes a whole number");
    }
    m_random.seed(m_seed);

    // The server runs as its own user: the database lives where that user may write.
    QVERIFY(m_fbDir.isValid());
    QVERIFY(QFile::setPermissions(m_fbDir.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::WriteOther | QFileDevice::ExeOther));
    m_db = std::make_unique<TransferDbBuilder>("127.0.0.1", m_fbDir.path() + "/transfers.fdb");
    QVERIFY2(m_db->create(),
             qPrintable("FireBird server on 127.0.0.1 with the default SYSDBA "
                        "password (tools/scripts/firebird-server.sh): "
                        + m_db->lastError()));
    QVERIFY2(DemoData::addReferenceData(*m_db), qPrintable(m_db->lastError()));
}

void TestFaults::init()
{
    m_world = std::make_unique<TestWorld>();
    QVERIFY(m_world->isValid());
    m_writers = std::make_unique<QObject>();
    m_writing = 0;
    m_writeErrors.clear();
    m_fed.clear();
    m_runs = 0;
    m_asNobody = false;
    QVERIFY(QDir().mkpath(registerFolder()));
    QVERIFY(QDir().mkpath(m_world->root() + "/runtime"));
    // Each desk sees only the transfers added after it was set up.
    m_world->writeSettings({{"Base/path", m_world->shared()},
                            {"Base/srvDB", "127.0.0.1"},
                            {"Base/pathDB", QString(m_fbDir.path() + "/transfers.fdb")},
                            {"Base/startSlipNum", m_lastTransfer},
                            {"Base/userId", 0},
                            {"Slip/autoCheck", true},
                            {"Slip/comission", 1},
                            {"Slip/comissionContact", 1},
                            {"SlipPrint/IsAutoSlip", true},
                            {"SlipPrint/User", "ООО Проверка"},
                            {"SlipPrint/INN", "7700000000"},
                            {"SlipPrint/SNKKT", "0000000000000001"}});
}

void TestFaults::cleanup()
{
    if (QTest::currentTestFailed() && m_runs > 0) {
        qWarning().noquote() << "Program output, last part:\n" << lastLog().right(6000);
        qWarning().noquote() << "Register emulator output, last part:\n"
                             << readText(m_world->root() + "/emulator.log").right(3000);
    }
    for (QProcess *process : {m_program.get(), m_emulator.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
    m_program.reset();
    m_emulator.reset();
    m_writers.reset(); // the writers still pausing are cut short
    m_world.reset();
}

void TestFaults::cleanupTestCase()
{
    const OperationAudit::Counts &t = m_total;
    qInfo().noquote() << QString("Fault test: seed %1, kills %2, operations %3, lost %4, doubled "
                                 "%5, unprinted %6, corrupt %7, duration %8 s")
                                 .arg(m_seed)
                                 .arg(m_kills)
                                 .arg(m_operations)
                                 .arg(t.lost)
                                 .arg(t.doubled)
                                 .arg(t.unprinted)
                                 .arg(t.corrupt)
                                 .arg(m_clock.elapsed() / 1000);
    m_db.reset();
}

QString TestFaults::fakeTimeLibrary()
{
    for (const QString &folder : {QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime"),
                                  QStringLiteral("/usr/lib/aarch64-linux-gnu/faketime"),
                                  QStringLiteral("/usr/lib/faketime")}) {
        const QString library = folder + QStringLiteral("/libfaketime.so.1");
        if (QFile::exists(library))
            return library;
    }
    return QString();
}

QProcessEnvironment TestFaults::environment(const QByteArray &killAt,
                                            const QString &clockShift) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!clockShift.isEmpty()) {
        // The wall clock of the program alone is set back, as a desk's clock can be.
        env.insert("LD_PRELOAD", fakeTimeLibrary());
        env.insert("FAKETIME", clockShift);
        // The address sanitizer's runtime is then no longer the first library.
        env.insert("ASAN_OPTIONS",
                   env.value("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
    }
    env.insert("HOME", m_world->home());
    env.insert("TMPDIR", m_world->temp());
    env.insert("XDG_RUNTIME_DIR", m_world->root() + "/runtime");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("OSTREL_KILL_AT");
    if (!killAt.isEmpty())
        env.insert("OSTREL_KILL_AT", QString::fromLatin1(killAt));
    return env;
}

void TestFaults::launch(QProcess &process, const QString &program,
                        const QStringList &arguments) const
{
    if (m_asNobody)
        process.start("setpriv",
                      QStringList {"--reuid=nobody", "--regid=nogroup", "--clear-groups", program}
                              + arguments);
    else
        process.start(program, arguments);
}

bool TestFaults::startEmulator(const QStringList &options)
{
    m_emulator = std::make_unique<QProcess>();
    m_emulator->setProcessEnvironment(environment());
    m_emulator->setProcessChannelMode(QProcess::MergedChannels);
    m_emulator->setStandardOutputFile(m_world->root() + "/emulator.log", QIODevice::Append);
    launch(*m_emulator, OSTREL_REGISTER_EMULATOR,
           QStringList {"--shared", m_world->shared(), "--journal", registerFolder(),
                        "--shift-open", "--poll", "200", "--answer-in-steps"}
                   + options);
    if (!m_emulator->waitForStarted(10000)) {
        qWarning() << "register emulator:" << m_emulator->errorString();
        return false;
    }
    // Ready once it has opened its shift.
    return waitFor(
            [this] { return readText(registerFolder() + "/journal.txt").contains("opened"); },
            30000);
}

bool TestFaults::startProgram(const QByteArray &killAt, const QString &clockShift)
{
    ++m_runs;
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(environment(killAt, clockShift));
    m_program->setWorkingDirectory(QDir::currentPath());
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    m_program->setStandardOutputFile(logOf(m_runs));
    launch(*m_program, OSTREL_BINARY, {});
    if (!m_program->waitForStarted(10000)) {
        qWarning() << "ostrel:" << m_program->errorString();
        return false;
    }
    return true;
}

std::unique_ptr<QProcess> TestFaults::startSecondCopy()
{
    auto second = std::make_unique<QProcess>();
    second->setProcessEnvironment(environment());
    second->setWorkingDirectory(QDir::currentPath());
    second->setProcessChannelMode(QProcess::MergedChannels);
    second->setStandardOutputFile(m_world->root() + "/second-copy.log");
    launch(*second, OSTREL_BINARY, {});
    return second;
}

bool TestFaults::killProgram()
{
    if (!m_program || m_program->state() != QProcess::Running)
        return false;
    m_program->kill();
    if (!m_program->waitForFinished(10000))
        return false;
    ++m_kills;
    return true;
}

// The program and the emulator run as "nobody", the Contact program stays root: the shared
// folder is sticky, so nobody writes its own tasks and answers there but cannot rename or delete
// a file root put there. Everything the two must write becomes nobody's.
bool TestFaults::runAsNobody()
{
    const passwd *user = getpwnam("nobody");
    const group *grp = getgrnam("nogroup");
    if (!user || !grp)
        return false;
    const auto handOver = [user, grp](const QString &path) {
        return ::chown(QFile::encodeName(path).constData(), user->pw_uid, grp->gr_gid) == 0;
    };
    if (!handOver(m_world->root()))
        return false;
    for (const QString &top : {m_world->home(), m_world->temp(), QDir::currentPath(),
                               registerFolder(), QString(m_world->root() + "/runtime")}) {
        if (!handOver(top))
            return false;
        QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (!handOver(it.next()))
                return false;
        }
    }
    if (::chmod(QFile::encodeName(m_world->shared()).constData(), 01777) != 0)
        return false;
    m_asNobody = true;
    return true;
}

bool TestFaults::addTransfer()
{
    const int id = ++m_lastTransfer;
    if (!m_db->addTransfers({DemoData::transfer(id)})) {
        qWarning() << "transfer" << id << m_db->lastError();
        return false;
    }
    m_fed << OperationAudit::Operation {"Unistream", id};
    ++m_operations;
    return true;
}

// As the Contact program writes a file: opened under its final name, written and closed a
// moment later.
void TestFaults::dropContactInSteps()
{
    const DemoData::ContactOperation op = DemoData::contactOperation(++m_lastContact);
    auto *file = new QFile(QDir(m_world->shared()).filePath(DemoData::contactFileName(op)),
                           m_writers.get());
    if (!file->open(QIODevice::WriteOnly)) {
        m_writeErrors << file->fileName() + ": " + file->errorString();
        delete file;
        return;
    }
    m_fed << OperationAudit::Operation {"Contact", op.reference};
    ++m_operations;
    ++m_writing;
    const QByteArray bytes = DemoData::contactXml(op);
    QTimer::singleShot(int(m_random.bounded(100, 501)), file, [this, file, bytes] {
        if (file->write(bytes) != bytes.size() || !file->flush())
            m_writeErrors << file->fileName() + ": " + file->errorString();
        file->close();
        file->deleteLater();
        --m_writing;
    });
}

OperationAudit::Operation TestFaults::dropContactWhole()
{
    const DemoData::ContactOperation op = DemoData::contactOperation(++m_lastContact);
    if (!DemoData::writeContactFile(m_world->shared(), op)) {
        m_writeErrors << DemoData::contactFileName(op);
        return {};
    }
    const OperationAudit::Operation fed {"Contact", op.reference};
    m_fed << fed;
    ++m_operations;
    return fed;
}

// Operations keep arriving, in turn at random: a transfer or a Contact file written in steps.
void TestFaults::feedFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const qint64 left = ms - clock.elapsed();
        const int gap = int(m_random.bounded(300, 1500));
        if (left <= gap) {
            QTest::qWait(int(qMax<qint64>(0, left)));
            return;
        }
        QTest::qWait(gap);
        if (m_random.bounded(2) == 0)
            QVERIFY(addTransfer());
        else
            dropContactInSteps();
    }
}

// Waits until every operation is done, or until nothing has moved for a while (an operation that
// will never be printed must not hold the test), then for two more passes over both sources: an
// operation taken or printed twice shows by then.
void TestFaults::settle()
{
    QVERIFY(waitFor([this] { return m_writing == 0; }, 10000));
    const OperationAudit audit(journalFile(), registerFolder());
    QString seen = audit.progress();
    QElapsedTimer quiet;
    quiet.start();
    while (!audit.settled(m_fed) && quiet.elapsed() < quietMs) {
        QTest::qWait(250);
        const QString now = audit.progress();
        if (now != seen) {
            seen = now;
            quiet.restart();
        }
    }
    QVERIFY2(m_program->state() == QProcess::Running, qPrintable(lastLog().right(3000)));
    const int transfers = linesOfThisRun(transferScan);
    const int contacts = linesOfThisRun(contactScan);
    QVERIFY(waitFor(
            [&] {
                return linesOfThisRun(transferScan) >= transfers + 2
                        && linesOfThisRun(contactScan) >= contacts + 2;
            },
            60000));
}

OperationAudit::Counts TestFaults::audit(const QString &scenario, const QStringList &journals)
{
    OperationAudit::Counts counts
            = OperationAudit(journals.isEmpty() ? QStringList {journalFile()} : journals,
                             registerFolder())
                      .count(m_fed);
    m_total += counts;
    qInfo().noquote() << QString("%1: operations %2, lost %3, doubled %4, unprinted %5, corrupt "
                                 "%6")
                                 .arg(scenario)
                                 .arg(m_fed.size())
                                 .arg(counts.lost)
                                 .arg(counts.doubled)
                                 .arg(counts.unprinted)
                                 .arg(counts.corrupt);
    for (const QString &finding : qAsConst(counts.findings))
        qWarning().noquote() << "  " << finding;
    return counts;
}

void TestFaults::expectClean(const OperationAudit::Counts &counts)
{
    QVERIFY2(m_writeErrors.isEmpty(), qPrintable(m_writeErrors.join('\n')));
    QCOMPARE(counts.lost, 0);
    QCOMPARE(counts.doubled, 0);
    QCOMPARE(counts.unprinted, 0);
    QCOMPARE(counts.corrupt, 0);
}

void TestFaults::killedAtRandomMomentsWhileOperationsArrive()
{
    QVERIFY(startEmulator());
    for (int kill = 0; kill < randomKills; ++kill) {
        QVERIFY(startProgram());
        feedFor(int(m_random.bounded(800, 6000)));
        QVERIFY2(killProgram(), qPrintable(lastLog().right(3000)));
        // Down for a moment; the operations do not wait for it.
        feedFor(int(m_random.bounded(0, 1500)));
    }
    // The last run, left alone until everything is done.
    QVERIFY(startProgram());
    settle();
    expectClean(audit(QString("%1 random kills").arg(randomKills)));
}

void TestFaults::killedAtNamedPoint_data()
{
    QTest::addColumn<QString>("point");
    for (const char *point : {"row-stored", "task-recorded", "task-staged", "task-written",
                              "answer-stored", "slip-claimed"})
        QTest::newRow(point) << QString(point);
}

void TestFaults::killedAtNamedPoint()
{
    QFETCH(QString, point);
    QVERIFY(startEmulator());
    killAtPointAndRestart(point.toLatin1(), QString());
    if (QTest::currentTestFailed())
        return;
    settle();
    expectClean(audit("killed at " + point));
}

// Two operations of each source, the program killed at point and started again, with its clock
// moved by clockShift.
void TestFaults::killAtPointAndRestart(const QByteArray &point, const QString &clockShift)
{
    QVERIFY(addTransfer());
    QVERIFY(addTransfer());
    dropContactWhole();
    dropContactWhole();

    QVERIFY(startProgram(point));
    QVERIFY2(waitFor([this] { return m_program->state() == QProcess::NotRunning; }, 90000),
             qPrintable("never reached " + QString(point)));
    QCOMPARE(m_program->exitStatus(), QProcess::CrashExit);
    QVERIFY2(lastLog().contains("Fault point reached: " + QString(point)),
             qPrintable(lastLog().right(3000)));
    ++m_kills;

    QVERIFY(startProgram(QByteArray(), clockShift));
}

void TestFaults::contactFileThatCannotBeDeleted()
{
    // Root deletes whatever it likes: the program must run as someone else.
    if (::geteuid() != 0)
        QSKIP("A file the program cannot delete in a folder where it writes its tasks needs a "
              "second owner: run as root, the program then runs as nobody");
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("setpriv (util-linux) is missing: the program cannot be run as nobody");
    QVERIFY2(runAsNobody(), "cannot hand the desk's folders over to nobody");
    // nobody must reach the programs and the desk's folders through every folder above them; a
    // build inside a folder only its owner may enter (a private temporary folder) cannot do it.
    QProcess reach;
    reach.start("setpriv",
                {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/sh", "-c",
                 "test -x \"$1\" && test -x \"$2\" && test -w \"$3\"", "sh", OSTREL_BINARY,
                 OSTREL_REGISTER_EMULATOR, m_world->shared()});
    QVERIFY(reach.waitForFinished(10000));
    if (reach.exitCode() != 0) {
        m_asNobody = false;
        QSKIP("nobody cannot reach the built programs or the test's folders (a folder above them "
              "is closed to others): build in a folder others may enter to run this case");
    }
    QVERIFY(startEmulator());

    const OperationAudit::Operation stays = dropContactWhole();
    const QString staysPath = m_world->shared() + QString("/contact-%1.xml").arg(stays.id);
    QVERIFY(addTransfer());
    QVERIFY(startProgram());
    settle();
    // The fault really happened: the file is there and the program said it cannot delete it.
    QVERIFY(QFile::exists(staysPath));
    QVERIFY2(lastLog().contains(cannotRemove), qPrintable(lastLog().right(3000)));

    // More operations, a restart that meets the file again, more operations.
    dropContactInSteps();
    QVERIFY(addTransfer());
    QVERIFY(killProgram());
    QVERIFY(startProgram());
    dropContactInSteps();
    settle();
    QVERIFY(QFile::exists(staysPath));
    expectClean(audit("contact file that cannot be deleted"));
}

void TestFaults::journalLockedByAnotherConnection()
{
    QVERIFY(startEmulator());
    QVERIFY(addTransfer());
    dropContactInSteps();
    QVERIFY(startProgram());
    QVERIFY(waitFor(
            [this] { return OperationAudit(journalFile(), registerFolder()).settled(m_fed); },
            60000));

    const QString connection = "faults-lock";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(journalFile());
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery lock(db);
        QVERIFY2(lock.exec("BEGIN EXCLUSIVE"), qPrintable(lock.lastError().text()));
        const int before = m_fed.size();
        // Operations arrive while nothing can be written: none of them gets in meanwhile.
        feedFor(5000);
        QVERIFY(m_fed.size() > before);
        QSqlQuery rows(db);
        QVERIFY(rows.exec("SELECT count(*) FROM transactions") && rows.next());
        QCOMPARE(rows.value(0).toInt(), before);
        rows.finish();
        QVERIFY2(lock.exec("COMMIT"), qPrintable(lock.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    feedFor(2000);
    settle();
    expectClean(audit("journal locked by another connection"));
}

void TestFaults::secondCopyRefused()
{
    QVERIFY(startEmulator());
    QVERIFY(addTransfer());
    dropContactInSteps();
    QVERIFY(startProgram());
    QVERIFY(waitFor([this] { return QFile::exists(journalFile() + ".lock"); }, 30000));

    std::unique_ptr<QProcess> second = startSecondCopy();
    QVERIFY2(second->waitForStarted(10000), qPrintable(second->errorString()));
    // Operations arrive while both are there.
    while (second->state() == QProcess::Running && m_fed.size() < 12)
        feedFor(1000);
    QVERIFY(waitFor([&second] { return second->state() == QProcess::NotRunning; }, 60000));
    const QString refused = readText(m_world->root() + "/second-copy.log");
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QVERIFY2(second->exitCode() == JournalGuard::refusedExitCode, qPrintable(refused.right(3000)));
    QCOMPARE(m_program->state(), QProcess::Running);
    feedFor(2000);
    settle();
    expectClean(audit("second copy"));
}

void TestFaults::slowRegisterAfterCrash()
{
    // The register takes a task at once and answers it only after longer than the program waits
    // for the task of a crash to show up: killed between the task's rename and its mark, the
    // program must wait for that answer, not print the receipt again.
    QVERIFY(startEmulator({"--answer-delay", "35000"}));
    killAtPointAndRestart("task-written", QString());
    if (QTest::currentTestFailed())
        return;
    settle();
    expectClean(audit("slow register after a crash"));
}

void TestFaults::clockSetBackAfterCrash_data()
{
    QTest::addColumn<QByteArray>("point");
    QTest::addColumn<QString>("shift");
    QTest::newRow("task recorded, clock an hour back") << QByteArray("task-recorded") << "-1h";
    QTest::newRow("task staged, clock a day back") << QByteArray("task-staged") << "-1d";
    QTest::newRow("task written, clock an hour back") << QByteArray("task-written") << "-1h";
}

void TestFaults::clockSetBackAfterCrash()
{
    QFETCH(QByteArray, point);
    QFETCH(QString, shift);
    if (fakeTimeLibrary().isEmpty())
        QSKIP("libfaketime (Debian package faketime) is missing: the clock cannot be set back");
    QVERIFY(startEmulator());
    killAtPointAndRestart(point, shift);
    if (QTest::currentTestFailed())
        return;
    // More operations under the clock set back: their task names come from an hour or a day
    // ago.
    feedFor(4000);
    settle();
    expectClean(audit(QString("killed at %1, clock %2").arg(QString(point), shift)));
}

void TestFaults::twoDesksOnOneFolder()
{
    // A second desk: its own home, journal and settings, the same shared folder and register,
    // the same clock. Transfers are the first desk's (the second starts past every number);
    // Contact files go to whichever desk claims them.
    const QString desk = m_world->root() + "/desk-b";
    for (const QString &folder : QStringList {desk + "/home", desk + "/tmp", desk + "/work"})
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(QDir::current().filePath("unistream_converter.ini"),
                        desk + "/work/unistream_converter.ini"));
    {
        QSettings settings(desk + "/work/unistream_converter.ini", QSettings::IniFormat);
        settings.setValue("Base/startSlipNum", 1000000000);
        settings.sync();
    }
    QVERIFY(startEmulator());
    QVERIFY(startProgram());
    QProcess second;
    QProcessEnvironment env = environment();
    env.insert("HOME", desk + "/home");
    env.insert("TMPDIR", desk + "/tmp");
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(desk + "/work");
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.setStandardOutputFile(desk + "/ostrel.log");
    launch(second, OSTREL_BINARY, {});
    QVERIFY2(second.waitForStarted(10000), qPrintable(second.errorString()));

    // Both desks print at the same moments: Contact files in bursts, transfers between them.
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 4; ++i)
            dropContactWhole();
        QVERIFY(addTransfer());
        feedFor(1500);
    }
    settle();
    const OperationAudit::Counts counts = audit(
            "two desks on one folder", {journalFile(), desk + "/home/Zovar/db_local.sqlite"});
    second.terminate();
    QVERIFY(second.waitForFinished(20000));
    expectClean(counts);
}

void TestFaults::lockLeftEmptyByPowerCut()
{
    // Power went between the lock file's creation and its first write.
    QVERIFY(QDir().mkpath(m_world->home() + "/Zovar"));
    QFile lock(journalFile() + ".lock");
    QVERIFY(lock.open(QIODevice::WriteOnly));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                             QFileDevice::FileModificationTime));
    lock.close();
    QVERIFY(startEmulator());
    QVERIFY(addTransfer());
    dropContactInSteps();
    QVERIFY(startProgram());
    feedFor(3000);
    settle();
    expectClean(audit("lock left empty by a power cut"));
}

void TestFaults::sharedFolderDropsAndComesBack()
{
    if (::geteuid() != 0)
        QSKIP("Mounting the shared folder needs root");
    // The shared folder is a share mounted at its path; the share's own files live elsewhere.
    const QString share = m_world->root() + "/share";
    QVERIFY(QDir().mkpath(share));
    const auto mount = [&] {
        return QProcess::execute("mount", {"--bind", share, m_world->shared()}) == 0;
    };
    if (!mount())
        QSKIP("mount --bind is not allowed here");
    struct Unmount
    {
        QString path;
        ~Unmount() { QProcess::execute("umount", {"-q", "-l", path}); }
    } unmountAtEnd {m_world->shared()};

    QVERIFY(startEmulator());
    QVERIFY(startProgram());
    feedFor(3000);
    // The share drops: its empty mount point is left at the path. The Contact program cannot
    // write there either; transfers keep coming.
    const auto allTaken = [this] {
        return OperationAudit(journalFile(), registerFolder()).count(m_fed).lost == 0;
    };
    // Contact files, tasks and answers still in the share would be out of sight until it is
    // back: what came before the drop is done first.
    QVERIFY(waitFor([this] { return m_writing == 0; }, 10000));
    QVERIFY(waitFor(
            [this] { return OperationAudit(journalFile(), registerFolder()).settled(m_fed); },
            90000));
    QCOMPARE(QProcess::execute("umount", {"-l", m_world->shared()}), 0);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(addTransfer());
        QTest::qWait(1000);
    }
    // Every transfer is in the journal before the share comes back: its receipt was due while
    // the folder was an empty mount point.
    QVERIFY(waitFor(allTaken, 60000));
    // Back: everything taken meanwhile is printed into the share, once.
    QVERIFY(mount());
    feedFor(3000);
    settle();
    expectClean(audit("shared folder dropped and back"));
}

void TestFaults::damagedJournalWaitsForItsBackup()
{
    QVERIFY(startEmulator());
    QVERIFY(addTransfer());
    dropContactWhole();
    QVERIFY(startProgram());
    settle();
    // Ended in order, so that the journal is one file; its copy stands for the latest backup.
    m_program->terminate();
    QVERIFY(m_program->waitForFinished(30000));
    const QString backup = m_world->root() + "/backup.sqlite";
    QVERIFY(QFile::copy(journalFile(), backup));
    const int printedBefore = readText(registerFolder() + "/journal.txt").count("fiscal sale");
    {
        // A disk fault: one page of the journal overwritten.
        QFile journal(journalFile());
        QVERIFY(journal.open(QIODevice::ReadWrite));
        QVERIFY(journal.size() > 3 * 4096);
        QVERIFY(journal.seek(2 * 4096));
        QCOMPARE(journal.write(QByteArray(4096, '\x5a')), qint64(4096));
    }
    // The desk starts on it while operations keep arriving: it takes and prints nothing.
    const int waitingFrom = m_fed.size();
    QVERIFY(startProgram());
    QVERIFY(waitFor([this] { return lastLog().contains("Журнал отклонён"); }, 60000));
    feedFor(4000);
    QVERIFY(waitFor([this] { return m_writing == 0; }, 10000));
    QVERIFY(waitFor([this] { return linesOfThisRun("Журнал отклонён") >= 3; }, 30000));
    QVERIFY2(m_program->state() == QProcess::Running, qPrintable(lastLog().right(3000)));
    QCOMPARE(readText(registerFolder() + "/journal.txt").count("fiscal sale"), printedBefore);
    int contacts = 0;
    for (const OperationAudit::Operation &op : m_fed.mid(waitingFrom))
        contacts += op.provider == "Contact";
    QCOMPARE(QDir(m_world->shared()).entryList({"*.xml"}, QDir::Files).size(), contacts);
    // The cashier restores the backup as the guide says; everything that waited is done once.
    QVERIFY(killProgram());
    for (const QString &suffix : {QString(), QString("-wal"), QString("-shm")})
        QFile::remove(journalFile() + suffix);
    QVERIFY(QFile::copy(backup, journalFile()));
    QVERIFY(startProgram());
    settle();
    expectClean(audit("damaged journal, restored from its backup"));
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
