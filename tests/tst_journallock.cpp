// One running copy per journal: a second copy on the same journal refuses to start and names
// the copy that runs; a lock left behind by a copy that was killed is taken over.

#include "journal/journalstore.h"
#include "logcapture.h"
#include "testworld.h"
#include "ui/journalguard.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {
// One call of a guard's notify function, kept so a test can count the calls and compare the title
// and text of each.
struct Notice
{
    QString title;
    QString text;
};

// The pid a lock file names; 0 when there is no readable lock file.
qint64 lockPid(const QString &lockFile)
{
    // The host and application out-parameters are needed by getLockInfo but unused here; pid stays
    // 0 whenever getLockInfo reports failure, as it does for an empty, zeroed or garbled file.
    qint64 pid = 0;
    QString host, app;
    // The reader is only asked for the lock's info and never tries to lock, so checking does not
    // disturb the copy that holds the file.
    QLockFile reader(lockFile);
    return reader.getLockInfo(&pid, &host, &app) ? pid : 0;
}

// Gives an empty string while the log cannot be opened, so the waiting loops that call this simply
// try again until the child has written it.
QString readLog(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Puts the given bytes into a lock file, dated an hour back as a file left before a power cut
// would be.
bool writeOldFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // Any failed open, short write or failed flush reports failure, and the caller turns that into
    // -1.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.flush())
        return false;
    // The flush comes before the time is set, so no buffered bytes are written afterwards to move
    // the modification time forward again; an hour back makes the file old enough to look stale by
    // age alone.
    return f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                         QFileDevice::FileModificationTime);
}

// A lock file as this Qt writes it, naming a process that has ended.
QByteArray deadProcessLock(const QString &scratch, qint64 *pid)
{
    // The program is run with --version and waited for, so the pid taken from it belongs to a
    // process that has surely ended by the time the lock is written.
    QProcess ended;
    ended.start(OSTREL_BINARY, {"--version"});
    // An empty result means the lock could not be built; leaveLockFile then returns -1.
    if (!ended.waitForStarted(10000))
        return QByteArray();
    *pid = ended.processId();
    if (!ended.waitForFinished(30000))
        return QByteArray();
    QByteArray written;
    {
        // A real lock is taken on a scratch file so that Qt itself writes the layout; the block's
        // end releases it, and the bytes are read while the lock is still held.
        QLockFile own(scratch);
        if (!own.tryLock(0))
            return QByteArray();
        QFile f(scratch);
        if (f.open(QIODevice::ReadOnly))
            written = f.readAll();
    }
    // Only the first line, the pid, is replaced and the rest is kept as Qt wrote it: a scratch
    // file reading 1234, a newline and two more lines, with ended pid 987, becomes 987 followed by
    // the same newline and lines.
    const int firstLineEnd = written.indexOf('\n');
    return firstLineEnd < 0 ? QByteArray() : QByteArray::number(*pid) + written.mid(firstLineEnd);
}
} // namespace

// Tests run both inside this process through JournalGuard and JournalLock and as separate program
// copies sharing one test world's home folder.
class TestJournalLock : public QObject
{
    Q_OBJECT
private slots:
    void secondHolderRefusedWithTheRunningCopy();
    void lockFileThatCannotBeMadeRefuses();
    void secondProgramRefusedThenKilledCopysLockTakenOver();
    void leftOverLockTakenOver_data();
    void leftOverLockTakenOver();
    // The program-level test reuses the same four left-over files as the in-process one.
    void programStartsOverLeftOverLock_data() { leftOverLockTakenOver_data(); }
    void programStartsOverLeftOverLock();
    void runningCopyWithUnreadableLockRefuses_data();
    void runningCopyWithUnreadableLockRefuses();

private:
    // Leaves the lock file of the row; the pid it names when it names one, else 0.
    qint64 leaveLockFile(const QString &lockFile);
    // Starts the program binary inside the world; it does not wait, so each caller checks
    // waitForStarted itself.
    std::unique_ptr<QProcess> startProgram(const TestWorld &world, const QString &logName);
};

void TestJournalLock::secondHolderRefusedWithTheRunningCopy()
{
    TestWorld world;
    const QString journal = JournalStore::journalFile();
    JournalGuard first(journal);
    QVERIFY(first.take());
    // The lock file is always the journal path with .lock appended, and it names this test process
    // once taken.
    QCOMPARE(first.lock().lockFile(), journal + ".lock");
    QCOMPARE(lockPid(journal + ".lock"), QCoreApplication::applicationPid());

    JournalGuard second(journal);
    QList<Notice> told;
    // The lambda captures told by reference; told outlives every take call, so the captures stay
    // valid.
    second.setNotifyFunction([&told](const QString &title, const QString &text) {
        told.append({title, text});
    });
    // Constructed before take so the refusal's critical message is caught.
    LogCapture log;
    QVERIFY(!second.take());
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).title, QStringLiteral("Ostrel не запущен"));
    const QString text = told.at(0).text;
    QVERIFY2(text.startsWith("Ostrel уже работает с журналом " + journal + ": процесс "
                             + QString::number(QCoreApplication::applicationPid())
                             + " на компьютере "),
             qPrintable(text));
    // The refusal names when the lock was taken, read from the lock file's modification time as
    // day.month.year hours:minutes:seconds.
    QVERIFY2(text.contains(
                     QFileInfo(journal + ".lock").lastModified().toString("dd.MM.yyyy hh:mm:ss")),
             qPrintable(text));
    QVERIFY2(text.endsWith("Вторая копия не запущена: она принимала бы и печатала те же "
                           "операции второй раз."),
             qPrintable(text));
    // The same text that was shown is logged once, as a critical message and nothing else at that
    // level.
    QCOMPARE(log.messages(QtCriticalMsg), QStringList({text}));
    // The copy that runs keeps its lock.
    QVERIFY(first.lock().isTaken());
    QCOMPARE(lockPid(journal + ".lock"), QCoreApplication::applicationPid());
}

void TestJournalLock::lockFileThatCannotBeMadeRefuses()
{
    TestWorld world;
    // The journal's folder would lie below a plain file: it can never be made.
    QFile blocker(world.root() + "/blocker");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString journal = world.root() + "/blocker/Zovar/db_local.sqlite";
    JournalGuard guard(journal);
    QList<Notice> told;
    guard.setNotifyFunction([&told](const QString &title, const QString &text) {
        told.append({title, text});
    });
    LogCapture log;
    QVERIFY(!guard.take());
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).text,
             "Журнал не удалось занять: файл блокировки " + journal + ".lock не создаётся (папка "
                     + world.root() + "/blocker/Zovar не создаётся). Ostrel не запущен.");
    QCOMPARE(log.messages(QtCriticalMsg), QStringList({told.at(0).text}));
}

std::unique_ptr<QProcess> TestJournalLock::startProgram(const TestWorld &world,
                                                        const QString &logName)
{
    auto program = std::make_unique<QProcess>();
    // HOME and TMPDIR are redirected into the world so the child's journal and lock land under
    // world.home(); the offscreen platform lets it start without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", world.home());
    env.insert("TMPDIR", world.temp());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program->setProcessEnvironment(env);
    program->setWorkingDirectory(QDir::currentPath());
    // Both output channels go into one file so readLog sees every message line the child writes.
    program->setProcessChannelMode(QProcess::MergedChannels);
    program->setStandardOutputFile(world.root() + "/" + logName);
    program->start(OSTREL_BINARY, QStringList());
    return program;
}

void TestJournalLock::secondProgramRefusedThenKilledCopysLockTakenOver()
{
    TestWorld world;
    world.writeSettings({{"Base/path", world.shared()},
                         {"Base/srvDB", QString()},
                         {"Base/pathDB", QString(world.root() + "/missing.fdb")}});
    // The lock path the child uses, derived from the HOME given to it.
    const QString lockFile = world.home() + "/Zovar/db_local.sqlite.lock";

    std::unique_ptr<QProcess> first = startProgram(world, "first.log");
    QVERIFY2(first->waitForStarted(10000), qPrintable(first->errorString()));
    // The first copy holds the journal once the lock file names its pid; polling avoids racing its
    // start.
    QTRY_COMPARE_WITH_TIMEOUT(lockPid(lockFile), first->processId(), 30000);

    std::unique_ptr<QProcess> second = startProgram(world, "second.log");
    QVERIFY2(second->waitForStarted(10000), qPrintable(second->errorString()));
    QVERIFY(second->waitForFinished(60000));
    const QString refused = readLog(world.root() + "/second.log");
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    // A refusal is a normal exit with the guard's own exit code, not a crash.
    QCOMPARE(second->exitCode(), JournalGuard::refusedExitCode);
    QVERIFY2(refused.contains("Critical: Ostrel уже работает с журналом " + world.home()
                              + "/Zovar/db_local.sqlite: процесс "
                              + QString::number(first->processId())),
             qPrintable(refused));
    QVERIFY2(refused.contains("Вторая копия не запущена"), qPrintable(refused));
    QCOMPARE(first->state(), QProcess::Running);
    // The refused second copy left the first one and its lock untouched.
    QCOMPARE(lockPid(lockFile), first->processId());

    // Killed: the lock file stays behind, naming a process that is gone.
    const qint64 killedPid = first->processId();
    // kill gives the child no chance to release its lock, so the file stays behind naming a
    // process that is gone.
    first->kill();
    QVERIFY(first->waitForFinished(30000));
    QVERIFY(QFile::exists(lockFile));

    std::unique_ptr<QProcess> third = startProgram(world, "third.log");
    QVERIFY2(third->waitForStarted(10000), qPrintable(third->errorString()));
    // The third copy takes the lock over and logs a warning naming the killed pid.
    QTRY_COMPARE_WITH_TIMEOUT(lockPid(lockFile), third->processId(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(readLog(world.root() + "/third.log")
                                     .contains("Блокировка журнала, оставленная процессом "
                                               + QString::number(killedPid)),
                             30000);
    // A terminated copy shuts down with exit code 0 and removes its lock file on the way out.
    third->terminate();
    QVERIFY(third->waitForFinished(60000));
    QCOMPARE(third->exitStatus(), QProcess::NormalExit);
    QCOMPARE(third->exitCode(), 0);
    QVERIFY(!QFile::exists(lockFile));
}

void TestJournalLock::leftOverLockTakenOver_data()
{
    // content is written as is, except for the ended-process row, which replaces it with a lock
    // built by deadProcessLock.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ofEndedProcess");
    QTest::newRow("empty: cut off before its first write") << QByteArray() << false;
    // Sixty-four zero bytes: the file has its size but no readable pid.
    QTest::newRow("zero bytes: the size kept, the data lost") << QByteArray(64, '\0') << false;
    QTest::newRow("garbage") << QByteArray("\xff\xfe#lock\x01 not a pid\n\n") << false;
    QTest::newRow("whole, of a process that ended") << QByteArray() << true;
}

// Returns -1 on any failure, 0 for the three unreadable rows and the ended process's pid for the
// last.
qint64 TestJournalLock::leaveLockFile(const QString &lockFile)
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ofEndedProcess);
    const QString folder = QFileInfo(lockFile).absolutePath();
    // The journal's folder may not exist yet in a fresh world, so it is made first.
    if (!QDir().mkpath(folder))
        return -1;
    qint64 pid = 0;
    if (ofEndedProcess)
        content = deadProcessLock(folder + "/scratch.lock", &pid);
    if (ofEndedProcess && content.isEmpty())
        return -1;
    return writeOldFile(lockFile, content) ? pid : -1;
}

void TestJournalLock::leftOverLockTakenOver()
{
    TestWorld world;
    const QString journal = JournalStore::journalFile();
    const QString lockFile = journal + ".lock";
    const qint64 leftBy = leaveLockFile(lockFile);
    QVERIFY(leftBy >= 0);

    JournalGuard guard(journal);
    QList<Notice> told;
    guard.setNotifyFunction([&told](const QString &title, const QString &text) {
        told.append({title, text});
    });
    LogCapture log;
    // On failure the guard's refusal text is printed to explain why.
    QVERIFY2(guard.take(), qPrintable(guard.lock().refusal()));
    QVERIFY(told.isEmpty());
    QCOMPARE(lockPid(lockFile), QCoreApplication::applicationPid());
    // Taking over a left-over lock warns exactly once and notifies nobody; the warning always ends
    // with the lock path and starts differently depending on whether a pid was known.
    const QStringList warnings = log.messages(QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.at(0).endsWith(lockFile), qPrintable(warnings.at(0)));
    if (leftBy > 0)
        QVERIFY2(warnings.at(0).startsWith("Блокировка журнала, оставленная процессом "
                                           + QString::number(leftBy)),
                 qPrintable(warnings.at(0)));
    else
        QVERIFY2(warnings.at(0).startsWith("Блокировка журнала без сведений о копии"),
                 qPrintable(warnings.at(0)));
}

void TestJournalLock::programStartsOverLeftOverLock()
{
    TestWorld world;
    world.writeSettings({{"Base/path", world.shared()},
                         {"Base/srvDB", QString()},
                         {"Base/pathDB", QString(world.root() + "/missing.fdb")}});
    const QString lockFile = world.home() + "/Zovar/db_local.sqlite.lock";
    QVERIFY(leaveLockFile(lockFile) >= 0);

    std::unique_ptr<QProcess> program = startProgram(world, "program.log");
    QVERIFY2(program->waitForStarted(10000), qPrintable(program->errorString()));
    const QString logPath = world.root() + "/program.log";
    // The wait ends either when the child takes the lock or when it has exited, so an early exit
    // fails at once on the next check instead of after the full timeout; the log is printed on
    // failure.
    QTRY_VERIFY2_WITH_TIMEOUT(lockPid(lockFile) == program->processId()
                                      || program->state() == QProcess::NotRunning,
                              qPrintable(readLog(logPath)), 30000);
    QCOMPARE(program->state(), QProcess::Running);
    // The path is escaped so its dots and slashes match literally inside the pattern.
    QTRY_VERIFY_WITH_TIMEOUT(
            readLog(logPath).contains(QRegularExpression("Warning: Блокировка журнала.*снята: "
                                                         + QRegularExpression::escape(lockFile))),
            30000);
    program->terminate();
    QVERIFY(program->waitForFinished(60000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    QVERIFY(!QFile::exists(lockFile));
}

void TestJournalLock::runningCopyWithUnreadableLockRefuses_data()
{
    QTest::addColumn<QByteArray>("content");
    // Both rows leave a file with no readable pid in it.
    QTest::newRow("emptied") << QByteArray();
    QTest::newRow("overwritten with garbage") << QByteArray("\xff\xfe#lock\x01 not a pid\n");
}

void TestJournalLock::runningCopyWithUnreadableLockRefuses()
{
    QFETCH(QByteArray, content);
    TestWorld world;
    world.writeSettings({{"Base/path", world.shared()},
                         {"Base/srvDB", QString()},
                         {"Base/pathDB", QString(world.root() + "/missing.fdb")}});
    const QString journal = world.home() + "/Zovar/db_local.sqlite";
    const QString lockFile = journal + ".lock";
    std::unique_ptr<QProcess> running = startProgram(world, "running.log");
    QVERIFY2(running->waitForStarted(10000), qPrintable(running->errorString()));
    // The running copy must hold the lock before its file is spoiled.
    QTRY_COMPARE_WITH_TIMEOUT(lockPid(lockFile), running->processId(), 30000);

    // The running copy's file stops saying who it is, and looks old enough to be stale by age.
    QVERIFY(writeOldFile(lockFile, content));
    QCOMPARE(lockPid(lockFile), 0);

    // JournalLock is used directly, with no notify function, so the refusal is read back as a
    // string.
    JournalLock second(journal);
    QVERIFY(!second.take());
    // With no readable pid the refusal puts this phrase where the pid and host would stand.
    const QString unknown = "какая копия его держит, файл блокировки " + lockFile + " не говорит";
    QCOMPARE(second.refusal(),
             "Ostrel уже работает с журналом " + journal + ": " + unknown
                     + ". Вторая копия не запущена: она принимала бы и печатала те же операции "
                       "второй раз.");
    // Though unreadable and old, the file is neither removed nor taken while the first copy runs.
    QVERIFY(!second.isTaken());
    QVERIFY(QFile::exists(lockFile));
    QCOMPARE(running->state(), QProcess::Running);

    running->terminate();
    QVERIFY(running->waitForFinished(60000));
    QCOMPARE(running->exitStatus(), QProcess::NormalExit);
    QCOMPARE(running->exitCode(), 0);
}

QTEST_MAIN(TestJournalLock)
#include "tst_journallock.moc"
