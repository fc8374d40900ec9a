// The built program asked to stop by the system. Its worker stuck in a transfer-database attach
// (the server accepts the connection and never answers, as a hung server or a dead network path
// does): the program must still end, in order and with a trace of why, never by tearing the
// thread down. A question open on the screen: the stop is no answer to it.

#include "journalreader.h"
#include "sampledata.h"
#include "testworld.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {
// The program in the test's world, its output into a file.
std::unique_ptr<QProcess> startProgram(const TestWorld &world, const QString &logPath)
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", world.home());
    env.insert("TMPDIR", world.temp());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program->setProcessEnvironment(env);
    program->setWorkingDirectory(QDir::currentPath());
    program->setProcessChannelMode(QProcess::MergedChannels);
    program->setStandardOutputFile(logPath);
    program->start(OSTREL_BINARY, QStringList());
    return program;
}

QString readLog(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

class TestShutdown : public QObject
{
    Q_OBJECT
private slots:
    void stuckWorkerEndsProgramInOrder();
    void stopDuringBurstQuestionLeavesBurstHeld();
};

void TestShutdown::stuckWorkerEndsProgramInOrder()
{
    TestWorld world;
    QVERIFY(world.isValid());
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, this, [&silent, &held] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held << socket;
    });
    world.writeSettings({{"Base/path", world.shared()},
                         {"Base/srvDB", QString("127.0.0.1/%1").arg(silent.serverPort())},
                         {"Base/pathDB", QString(world.root() + "/transfers.fdb")}});

    const QString logPath = world.root() + "/ostrel.log";
    std::unique_ptr<QProcess> program = startProgram(world, logPath);
    QVERIFY2(program->waitForStarted(10000), qPrintable(program->errorString()));

    // The worker is inside the attach once the server holds its connection.
    QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 30000);
    program->terminate();
    QVERIFY(program->waitForFinished(60000));

    const QString output = readLog(logPath);
    QVERIFY2(output.contains("Рабочий поток не остановился"), qPrintable(output.right(3000)));
    QVERIFY2(!output.contains("принудительная остановка"), qPrintable(output.right(3000)));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 1);
    qDeleteAll(held);
}

void TestShutdown::stopDuringBurstQuestionLeavesBurstHeld()
{
    TestWorld world;
    QVERIFY(world.isValid());
    world.writeSettings({{"Base/path", world.shared()},
                         {"Base/srvDB", QString()},
                         {"Base/pathDB", QString(world.root() + "/missing.fdb")},
                         {"Slip/autoCheck", true}});
    // More new operations at once than print unasked: one pass takes them all.
    for (int i = 1; i <= 21; ++i)
        QVERIFY(SampleData::writeWhole(world.shared() + QString("/contact-%1.xml").arg(i),
                                       SampleData::contactXml(700 + i).toUtf8()));

    // Stopped twice while asking: the second start asks about the same operations again.
    for (int start = 1; start <= 2; ++start) {
        const QString logPath = world.root() + QString("/start-%1.log").arg(start);
        std::unique_ptr<QProcess> program = startProgram(world, logPath);
        QVERIFY2(program->waitForStarted(10000), qPrintable(program->errorString()));
        // Logged just before the box opens: the stop finds it open.
        QTRY_VERIFY2_WITH_TIMEOUT(readLog(logPath).contains("Автоматическая печать: получено "
                                                            "новых операций 21, кассир спрошен"),
                                  qPrintable(readLog(logPath).right(3000)), 30000);
        program->terminate();
        QVERIFY(program->waitForFinished(60000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);

        JournalReader journal;
        QCOMPARE(journal.value("SELECT count(*) FROM auto_prints WHERE state = 'held'").toInt(),
                 21);
        QCOMPARE(journal.value("SELECT count(*) FROM auto_prints WHERE state <> 'held'").toInt(),
                 0);
        QCOMPARE(QDir(world.shared()).entryList({"print-*.txt"}, QDir::Files), QStringList());
        const QString output = readLog(logPath);
        QVERIFY2(output.contains("Warning: Автоматическая печать: вопрос о новых операциях (21) "
                                 "остался без ответа"),
                 qPrintable(output.right(3000)));
        QVERIFY2(!output.contains("кассир ответил"), qPrintable(output.right(3000)));
    }
}

QTEST_GUILESS_MAIN(TestShutdown)
#include "tst_shutdown.moc"
