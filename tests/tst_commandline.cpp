// The program asked only for its version or its options: it prints them and ends, with no
// window, no display and no journal lock, also beside a running copy.

#include "journal/journalstore.h"
#include "testworld.h"
#include "ui/journalguard.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void textOnly_data();
    void textOnly();
};

void TestCommandLine::textOnly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expectedLines"); // lines the output must hold
    const QString version = QStringLiteral("Ostrel " OSTREL_VERSION);
    QTest::newRow("--version") << QStringList {"--version"} << QStringList {version};
    QTest::newRow("-v") << QStringList {"-v"} << QStringList {version};
    QTest::newRow("--help") << QStringList {"--help"} << QStringList {version, "Options:"};
    QTest::newRow("-h among Qt's own options")
            << QStringList {"-platform", "offscreen", "-h"} << QStringList {version, "Options:"};
}

void TestCommandLine::textOnly()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expectedLines);
    TestWorld world;
    // A copy already runs on this journal: asking for text is no second copy.
    JournalGuard running(JournalStore::journalFile());
    QVERIFY(running.take());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", world.home());
    env.insert("TMPDIR", world.temp());
    // No display of any kind: a window could not even start.
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QDir::currentPath());
    program.start(OSTREL_BINARY, arguments);
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split('\n');
    QCOMPARE(lines.first(), expectedLines.first());
    for (const QString &line : expectedLines)
        QVERIFY2(lines.contains(line), qPrintable(lines.join('\n')));
    if (arguments.contains("--help") || arguments.contains("-h")) {
        const QString help = lines.join('\n');
        QVERIFY2(help.contains("--version") && help.contains("--help"), qPrintable(help));
    }
    QVERIFY(running.lock().isTaken());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
