// The program asked only for its version or its options: it prints them and ends, with no
// window, no display and no journal lock, also beside a running copy.

#include "journal/journalstore.h"
#include "sampledata.h"
#include "testworld.h"
#include "ui/journalguard.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

namespace {
// Starts the program in the world with no display of any kind: a window could not even start.
void start(QProcess &program, const TestWorld &world, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", world.home());
    env.insert("TMPDIR", world.temp());
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QDir::currentPath());
    program.start(OSTREL_BINARY, arguments);
}
} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void textOnly_data();
    void textOnly();
    void exportBesideARunningCopy_data();
    void exportBesideARunningCopy();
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
    start(program, world, arguments);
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

void TestCommandLine::exportBesideARunningCopy_data()
{
    QTest::addColumn<QStringList>("range"); // FROM TO
    QTest::addColumn<QString>("file"); // under the world's root
    QTest::addColumn<bool>("journal");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // in the output (0) or the error output (1)

    QTest::newRow("two days") << QStringList {"2026-12-01", "2026-12-02"} << "day.csv" << true << 0
                              << "Операций: 2, file";
    QTest::newRow("a day without operations") << QStringList {"2026-11-01", "2026-11-01"}
                                              << "day.csv" << true << 0 << "Операций: 0, file";
    QTest::newRow("a date in another form")
            << QStringList {"01.12.2026", "2026-12-02"} << "day.csv" << true << 1 << "yyyy-MM-dd";
    QTest::newRow("from after to")
            << QStringList {"2026-12-02", "2026-12-01"} << "day.csv" << true << 1 << "позже";
    QTest::newRow("no file named") << QStringList {"2026-12-01"} << "" << true << 1 << "yyyy-MM-dd";
    QTest::newRow("no journal") << QStringList {"2026-12-01", "2026-12-02"} << "day.csv" << false
                                << 1 << "журнала нет";
    QTest::newRow("a folder that is not there") << QStringList {"2026-12-01", "2026-12-02"}
                                                << "none/day.csv" << true << 1 << "не записан";
}

void TestCommandLine::exportBesideARunningCopy()
{
    QFETCH(QStringList, range);
    QFETCH(QString, file);
    QFETCH(bool, journal);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    TestWorld world;
    if (journal) {
        JournalStore store;
        QVERIFY(store.open());
        for (int day = 30; day <= 32; ++day) {
            QProvider::transactionInfo r = SampleData::record("Contact", quint64(7000 + day));
            QVERIFY(store.insert(r, QDate(2026, 11, 30).addDays(day - 30)));
        }
    }
    // A copy runs on the journal: the export only reads it, and takes no lock.
    JournalGuard running(JournalStore::journalFile());
    QVERIFY(running.take());
    const QString path = file.isEmpty() ? QString() : world.root() + "/" + file;

    QStringList arguments = QStringList {"--export"} + range;
    if (!path.isEmpty())
        arguments << path;
    QProcess program;
    start(program, world, arguments);
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(exitCode == 0 ? program.readAllStandardOutput()
                                                        : program.readAllStandardError());
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY2(out.contains(QString(said).replace("file", "файл")), qPrintable(out));
    QCOMPARE(QFileInfo::exists(path), exitCode == 0);
    if (exitCode == 0) {
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBFid;"));
        QCOMPARE(bytes.count("\r\n"), out.contains("Операций: 2") ? 3 : 1);
    }
    QVERIFY(running.lock().isTaken());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
