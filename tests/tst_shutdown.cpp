// The built program whose worker is stuck in a transfer-database attach: the server accepts the
// connection and never answers, as a hung server or a dead network path does. Asked to stop,
// the program must still end, in order and with a trace of why, never by tearing the thread down.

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

QTEST_GUILESS_MAIN(TestShutdown)
#include "tst_shutdown.moc"
