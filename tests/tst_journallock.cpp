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
struct Notice
{
    QString title;
    QString text;
};

// The pid a lock file names; 0 when there is no readable lock file.
qint64 lockPid(const QString &lockFile)
{
    qint64 pid = 0;
    QString host, app;
    QLockFile reader(lockFile);
    return reader.getLockInfo(&pid, &host, &app) ? pid : 0;
}

QString readLog(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

class TestJournalLock : public QObject
{
    Q_OBJECT
private slots:
    void secondHolderRefusedWithTheRunningCopy();
    void lockFileThatCannotBeMadeRefuses();
    void secondProgramRefusedThenKilledCopysLockTakenOver();

private:
    std::unique_ptr<QProcess> startProgram(const TestWorld &world, const QString &logName);
};

void TestJournalLock::secondHolderRefusedWithTheRunningCopy()
{
    TestWorld world;
    const QString journal = JournalStore::journalFile();
    JournalGuard first(journal);
    QVERIFY(first.take());
    QCOMPARE(first.lock().lockFile(), journal + ".lock");
    QCOMPARE(lockPid(journal + ".lock"), QCoreApplication::applicationPid());

    JournalGuard second(journal);
    QList<Notice> told;
    second.setNotifyFunction([&told](const QString &title, const QString &text) {
        told.append({title, text});
    });
    LogCapture log;
    QVERIFY(!second.take());
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).title, QStringLiteral("Ostrel не запущен"));
    const QString text = told.at(0).text;
    QVERIFY2(text.startsWith("Ostrel уже работает с журналом " + journal + ": процесс "
                             + QString::number(QCoreApplication::applicationPid())
                             + " на компьютере "),
             qPrintable(text));
    QVERIFY2(text.contains(
                     QFileInfo(journal + ".lock").lastModified().toString("dd.MM.yyyy hh:mm:ss")),
             qPrintable(text));
    QVERIFY2(text.endsWith("Вторая копия не запущена: она принимала бы и печатала те же "
                           "операции второй раз."),
             qPrintable(text));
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", world.home());
    env.insert("TMPDIR", world.temp());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program->setProcessEnvironment(env);
    program->setWorkingDirectory(QDir::currentPath());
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
    const QString lockFile = world.home() + "/Zovar/db_local.sqlite.lock";

    std::unique_ptr<QProcess> first = startProgram(world, "first.log");
    QVERIFY2(first->waitForStarted(10000), qPrintable(first->errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(lockPid(lockFile), first->processId(), 30000);

    std::unique_ptr<QProcess> second = startProgram(world, "second.log");
    QVERIFY2(second->waitForStarted(10000), qPrintable(second->errorString()));
    QVERIFY(second->waitForFinished(60000));
    const QString refused = readLog(world.root() + "/second.log");
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), JournalGuard::refusedExitCode);
    QVERIFY2(refused.contains("Critical: Ostrel уже работает с журналом " + world.home()
                              + "/Zovar/db_local.sqlite: процесс "
                              + QString::number(first->processId())),
             qPrintable(refused));
    QVERIFY2(refused.contains("Вторая копия не запущена"), qPrintable(refused));
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(lockPid(lockFile), first->processId());

    // Killed: the lock file stays behind, naming a process that is gone.
    const qint64 killedPid = first->processId();
    first->kill();
    QVERIFY(first->waitForFinished(30000));
    QVERIFY(QFile::exists(lockFile));

    std::unique_ptr<QProcess> third = startProgram(world, "third.log");
    QVERIFY2(third->waitForStarted(10000), qPrintable(third->errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(lockPid(lockFile), third->processId(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(readLog(world.root() + "/third.log")
                                     .contains("Блокировка журнала, оставленная процессом "
                                               + QString::number(killedPid)),
                             30000);
    third->terminate();
    QVERIFY(third->waitForFinished(60000));
    QCOMPARE(third->exitStatus(), QProcess::NormalExit);
    QCOMPARE(third->exitCode(), 0);
    QVERIFY(!QFile::exists(lockFile));
}

QTEST_MAIN(TestJournalLock)
#include "tst_journallock.moc"
