// The program asked only for its version or its options: it prints them and ends, with no
// window, no display and no journal lock, also beside a running copy.

#include "csvreader.h"
#include "journal/journalbackup.h"
#include "journal/journalbackups.h"
#include "journal/journalstore.h"
#include "journalreader.h"
#include "sampledata.h"
#include "testworld.h"
#include "ui/journalguard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QtTest>

namespace {
// Starts the program in the world with no display of any kind: a window could not even start.
void start(QProcess &program, const TestWorld &world, const QStringList &arguments)
{
    // Starts from the test's own environment so everything else carries over, then points HOME and
    // TMPDIR into the world, so anything the program opens or writes under them lands in the world
    // and not in the user's own files.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", world.home());
    env.insert("TMPDIR", world.temp());
    // QT_QPA_PLATFORM goes as well, so an inherited setting such as offscreen cannot give a window
    // somewhere to open. With DISPLAY and WAYLAND_DISPLAY also gone, a run that tries to build its
    // interface fails instead of passing quietly.
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    program.setProcessEnvironment(env);
    // Relative arguments, such as the bare file name in the stray-argument row, resolve against
    // the test's own working directory.
    program.setWorkingDirectory(QDir::currentPath());
    // Only starts the program. Every caller must still wait for it to finish before reading its
    // exit code or its output.
    program.start(OSTREL_BINARY, arguments);
}

// The bytes of a file, or a mark for one that is not there.
QByteArray fingerprint(const QString &path)
{
    // Used to compare a file before and after a run. Equal results mean the same bytes, and a file
    // that appears or disappears changes the result too.
    QFile f(path);
    // A file that cannot be opened, including one that does not exist, gives a fixed marker that
    // can never equal a 64-character hex digest.
    if (!f.open(QIODevice::ReadOnly))
        return "<none>";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// A journal with three operations of 1 and 2 December 2026.
void fillJournal()
{
    // Writes into the journal at JournalStore's own path. The store is destroyed at the end of the
    // helper, before any program starts.
    JournalStore store;
    QVERIFY(store.open());
    // Days 30, 31 and 32 give 30 November, 1 December and 2 December 2026, with ids 7030, 7031 and
    // 7032. So the journal holds three operations, and a range of 1 to 2 December holds two of
    // them.
    for (int day = 30; day <= 32; ++day) {
        TransactionInfo r = SampleData::record("Contact", quint64(7000 + day));
        QVERIFY(store.insert(r, QDate(2026, 11, 30).addDays(day - 30)));
    }
}
} // namespace

// Each test starts the built program as a separate process and judges it only from outside: its
// exit status, its exit code, its two output streams and the files it leaves behind.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void textOnly_data();
    void textOnly();
    void exportBesideARunningCopy_data();
    void exportBesideARunningCopy();
    void versionAndHelpPrintNothingElse_data();
    void versionAndHelpPrintNothingElse();
    void unknownOptionEndsBeforeAnything_data();
    void unknownOptionEndsBeforeAnything();
    void badDateIsNamed_data();
    void badDateIsNamed();
    void exportNeverReplacesTheJournal_data();
    void exportNeverReplacesTheJournal();
    void exportedCellsAreNeverFormulas();
};

// Each row gives the arguments and the lines that must appear. The first expected line must also
// be the first line printed.
void TestCommandLine::textOnly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expectedLines"); // lines the output must hold
    // The version line is built from the same macro the build passes in, so it follows a version
    // change without an edit to the test.
    const QString version = QStringLiteral("Ostrel " OSTREL_VERSION);
    QTest::newRow("--version") << QStringList {"--version"} << QStringList {version};
    QTest::newRow("-v") << QStringList {"-v"} << QStringList {version};
    QTest::newRow("--help") << QStringList {"--help"} << QStringList {version, "Options:"};
    // Qt's own -platform option comes with its value before -h, so the program must look past Qt's
    // options to find its own.
    QTest::newRow("-h among Qt's own options")
            << QStringList {"-platform", "offscreen", "-h"} << QStringList {version, "Options:"};
}

// Holds the journal's lock in the test process while the program runs. Then checks that the
// program ended normally with code 0 and printed the expected lines.
void TestCommandLine::textOnly()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expectedLines);
    TestWorld world;
    // A copy already runs on this journal: asking for text is no second copy.
    JournalGuard running(JournalStore::journalFile());
    // The lock must be taken here first, or the later check of it would prove nothing.
    QVERIFY(running.take());

    QProcess program;
    start(program, world, arguments);
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // A trailing newline leaves an empty last element. The checks only look for given lines, so it
    // does no harm.
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split('\n');
    QCOMPARE(lines.first(), expectedLines.first());
    for (const QString &line : expectedLines)
        QVERIFY2(lines.contains(line), qPrintable(lines.join('\n')));
    // Help must also name both text options, whichever spelling asked for it.
    if (arguments.contains("--help") || arguments.contains("-h")) {
        const QString help = lines.join('\n');
        QVERIFY2(help.contains("--version") && help.contains("--help"), qPrintable(help));
    }
    // The lock is still held after the program ended, so the program neither took it over nor
    // released it.
    QVERIFY(running.lock().isTaken());
}

// Each row runs an export of a date range while the journal is locked. It gives the exit code and
// a phrase expected on the matching stream.
void TestCommandLine::exportBesideARunningCopy_data()
{
    QTest::addColumn<QStringList>("range"); // FROM TO
    QTest::addColumn<QString>("file"); // under the world's root
    QTest::addColumn<bool>("journal");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // in the output (0) or the error output (1)

    // The phrase keeps the word "file" in ASCII. Before matching, the test replaces it with the
    // word the program prints.
    QTest::newRow("two days") << QStringList {"2026-12-01", "2026-12-02"} << "day.csv" << true << 0
                              << "Операций: 2, file";
    // 1 November has no operations, so the export succeeds with a count of zero and a file that
    // holds only the header.
    QTest::newRow("a day without operations") << QStringList {"2026-11-01", "2026-11-01"}
                                              << "day.csv" << true << 0 << "Операций: 0, file";
    QTest::newRow("a date in another form")
            << QStringList {"01.12.2026", "2026-12-02"} << "day.csv" << true << 1 << "yyyy-MM-dd";
    QTest::newRow("from after to")
            << QStringList {"2026-12-02", "2026-12-01"} << "day.csv" << true << 1 << "позже";
    // One date and no file: the arguments are just "--export 2026-12-01", and the error names the
    // expected date form.
    QTest::newRow("no file named") << QStringList {"2026-12-01"} << "" << true << 1 << "yyyy-MM-dd";
    // No journal is written for this row, so the export has nothing to read and fails with code 1.
    QTest::newRow("no journal") << QStringList {"2026-12-01", "2026-12-02"} << "day.csv" << false
                                << 1 << "журнала нет";
    // The target's folder does not exist, so the file cannot be written.
    QTest::newRow("a folder that is not there") << QStringList {"2026-12-01", "2026-12-02"}
                                                << "none/day.csv" << true << 1 << "не записан";
}

// Builds the journal when the row asks for it and locks it as a running copy would. Then runs the
// export and checks the code, the message, the file and the lock.
void TestCommandLine::exportBesideARunningCopy()
{
    QFETCH(QStringList, range);
    QFETCH(QString, file);
    QFETCH(bool, journal);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    TestWorld world;
    // The same three operations as fillJournal, written inline.
    if (journal) {
        JournalStore store;
        QVERIFY(store.open());
        for (int day = 30; day <= 32; ++day) {
            TransactionInfo r = SampleData::record("Contact", quint64(7000 + day));
            QVERIFY(store.insert(r, QDate(2026, 11, 30).addDays(day - 30)));
        }
    }
    // A copy runs on the journal: the export only reads it, and takes no lock.
    JournalGuard running(JournalStore::journalFile());
    QVERIFY(running.take());
    // An empty file column means no path at all, so the path argument is left off.
    const QString path = file.isEmpty() ? QString() : world.root() + "/" + file;

    QStringList arguments = QStringList {"--export"} + range;
    if (!path.isEmpty())
        arguments << path;
    QProcess program;
    start(program, world, arguments);
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // On success the message is read from standard output, on failure from standard error,
    // matching the said column.
    const QString out = QString::fromUtf8(exitCode == 0 ? program.readAllStandardOutput()
                                                        : program.readAllStandardError());
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY2(out.contains(QString(said).replace("file", "файл")), qPrintable(out));
    // QFileInfo::exists of an empty path is false, so the row with no file passes this check with
    // code 1. Every other failure must leave no file behind.
    QCOMPARE(QFileInfo::exists(path), exitCode == 0);
    if (exitCode == 0) {
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        // The file starts with the UTF-8 byte-order mark, then a header whose first column is id.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBFid;"));
        // Each line ends in CRLF. The header plus two operations gives 3; the header alone gives 1
        // for the empty day.
        QCOMPARE(bytes.count("\r\n"), out.contains("Операций: 2") ? 3 : 1);
    }
    // Reading the journal for an export left the running copy's lock in place.
    QVERIFY(running.lock().isTaken());
}

// The version rows mix in Qt's own options: two with a separate value, one with its value joined
// by '=', and -reverse, which takes no value.
void TestCommandLine::versionAndHelpPrintNothingElse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::newRow("--version") << QStringList {"--version"} << false;
    QTest::newRow("-v") << QStringList {"-v"} << false;
    QTest::newRow("--version among Qt's own options")
            << QStringList {"-platform", "offscreen", "-style", "fusion", "--version"} << false;
    QTest::newRow("-v after a Qt option with its value joined")
            << QStringList {"-style=fusion", "-reverse", "-v"} << false;
    QTest::newRow("--help") << QStringList {"--help"} << true;
}

// Runs the program with no lock held and checks that it printed exactly the text asked for and
// nothing else.
void TestCommandLine::versionAndHelpPrintNothingElse()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, help);
    TestWorld world;
    QProcess program;
    start(program, world, arguments);
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray out = program.readAllStandardOutput();
    // Standard error must be empty, so any warning printed along the way also fails the row.
    QCOMPARE(program.readAllStandardError(), QByteArray());
    // Help begins with the version line, then the usage line, and must list --force.
    if (help)
        QVERIFY2(out.startsWith("Ostrel " OSTREL_VERSION "\nUsage: ") && out.contains("--force"),
                 out.constData());
    else
        QCOMPARE(out, QByteArray("Ostrel " OSTREL_VERSION "\n"));
    // Nothing of a run: no log folder, no journal.
    QVERIFY(!QFileInfo::exists(world.temp() + "/Tarnavo"));
    // Asking for text must not even create the journal's folder.
    QVERIFY(!QFileInfo::exists(JournalStore::journalFolder()));
}

// Each row is a command line the program must refuse before doing anything, with the text that
// must name the offending argument.
void TestCommandLine::unknownOptionEndsBeforeAnything_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named"); // in the error output

    QTest::newRow("a mistyped --export") << QStringList {"--exprot", "2000-01-01", "2030-12-31",
                                                          "db_local.sqlite"}
                                         << "«--exprot»";
    QTest::newRow("a mistyped option, one dash") << QStringList {"-exprot"} << "«-exprot»";
    QTest::newRow("after Qt's own options")
            << QStringList {"-platform", "offscreen", "--versoin"} << "«--versoin»";
    // A value joined to an option that takes none is refused. Only the option's name is required
    // in the message.
    QTest::newRow("a value on an option without one")
            << QStringList {"--version=2"} << "--version";
    QTest::newRow("a stray argument") << QStringList {"db_local.sqlite"} << "«db_local.sqlite»";
    // --force is refused when --export is not given.
    QTest::newRow("--force without --export") << QStringList {"--force"} << "--force";
}

// A filled journal is in place so that a run which got too far would show up as a lock file, a log
// folder or changed journal bytes.
void TestCommandLine::unknownOptionEndsBeforeAnything()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    TestWorld world;
    fillJournal();
    // The lock file sits beside the journal, under the journal's name plus ".lock".
    const QString lock = JournalStore::journalFile() + ".lock";
    const QByteArray before = fingerprint(JournalStore::journalFile());

    QProcess program;
    start(program, world, arguments);
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QString error = QString::fromUtf8(program.readAllStandardError());
    // Exit code 2 marks a refused command line, apart from the code 1 that the export tests expect
    // for a failed export.
    QCOMPARE(program.exitCode(), 2);
    QVERIFY2(error.contains(named), qPrintable(error));
    // The refusal also prints usage to standard error, and the usage must mention --export.
    QVERIFY2(error.contains("Usage: ") && error.contains("--export"), qPrintable(error));
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    // No lock taken, no log opened, the journal not touched.
    QVERIFY(!QFileInfo::exists(lock));
    QVERIFY(!QFileInfo::exists(world.temp() + "/Tarnavo"));
    QCOMPARE(fingerprint(JournalStore::journalFile()), before);
}

// Each row gives a FROM and TO pair and the text that must name the bad value and which end it
// was.
void TestCommandLine::badDateIsNamed_data()
{
    QTest::addColumn<QStringList>("range");
    QTest::addColumn<QString>("said");
    QTest::newRow("no 13th month") << QStringList {"2026-13-01", "2026-12-31"}
                                   << "«2026-13-01» (FROM)";
    QTest::newRow("no 31 November") << QStringList {"2026-11-01", "2026-11-31"}
                                    << "«2026-11-31» (TO)";
    QTest::newRow("a word") << QStringList {"вчера", "2026-11-31"} << "«вчера» (FROM)";
    // The arguments become "--export --force 2026-12-01 path". So --force lands where FROM goes
    // and is reported as a bad date, not taken as an option.
    QTest::newRow("an option where a date goes")
            << QStringList {"--force", "2026-12-01"} << "«--force» (FROM)";
    // Both dates are valid but out of order, and the message names both.
    QTest::newRow("from after to") << QStringList {"2026-12-02", "2026-12-01"}
                                   << "FROM «2026-12-02» позже даты TO «2026-12-01»";
}

// Runs an export of the row's range into a file in the world. Expects code 1, the message on
// standard error and no file.
void TestCommandLine::badDateIsNamed()
{
    QFETCH(QStringList, range);
    QFETCH(QString, said);
    TestWorld world;
    fillJournal();
    const QString path = world.root() + "/day.csv";
    QProcess program;
    start(program, world, QStringList {"--export"} + range + QStringList {path});
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    const QString error = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(error.contains(said), qPrintable(error));
    // A refused range leaves nothing at the target.
    QVERIFY(!QFileInfo::exists(path));
}

// Each row names a target that leads, one way or another, to the journal, one of its companion
// files or an ordinary file. It also says what the export must do with and without --force.
void TestCommandLine::exportNeverReplacesTheJournal_data()
{
    QTest::addColumn<QString>("target"); // %journal: the journal's path; %root: the world's
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // in the output (0) or the error output (1)

    const QString journalFile = "файл журнала или его копия";
    // Every row is made twice. The lambda appends ", --force" to the second name so that row names
    // stay unique.
    for (const bool force : {false, true}) {
        const auto row = [force](const QString &name) -> QTestData & {
            return QTest::newRow(qPrintable(name + (force ? ", --force" : "")));
        };
        row("the journal") << "%journal" << force << 1 << journalFile;
        row("its -wal file, open") << "%journal-wal" << force << 1 << journalFile;
        row("its -shm file, open") << "%journal-shm" << force << 1 << journalFile;
        // The same path as the -wal row, but the running copy is closed first, so the file is
        // absent when the export starts.
        row("its -wal file, not there now") << "%journal-walX" << force << 1 << journalFile;
        row("its lock file") << "%journal.lock" << force << 1 << journalFile;
        row("the copy made when it was cleared") << "%clearcopy" << force << 1 << journalFile;
        row("a daily copy") << "%dailycopy" << force << 1 << journalFile;
        // link.sqlite is a symbolic link to the journal made by the test, so its name alone does
        // not reveal what it points at.
        row("the journal through a link") << "%root/link.sqlite" << force << 1 << journalFile;
        row("the journal through its folder's link")
                << "%root/folder/db_local.sqlite" << force << 1 << journalFile;
        // Leaves the world's root with "..", comes back in by the root's own folder name and
        // passes through ".". The text differs from the journal's path while naming the same file.
        row("the journal by a roundabout path")
                << "%root/../" + QString("%rootname") + "/home/Zovar/./db_local.sqlite" << force
                << 1 << journalFile;
        // Without --force an existing file is kept and the export fails. With it, the file is
        // replaced and the export succeeds.
        row("an existing file") << "%root/old.csv" << force << (force ? 0 : 1)
                                << (force ? "Операций: 2, файл" : "уже есть; заменить его: --force");
        row("a new file") << "%root/new.csv" << force << 0 << "Операций: 2, файл";
    }
}

// Sets up a live journal with its companion files, copies and links. Then runs the export against
// the row's target and checks which files kept their bytes.
void TestCommandLine::exportNeverReplacesTheJournal()
{
    QFETCH(QString, target);
    QFETCH(bool, force);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
#ifndef Q_OS_UNIX
    // The link rows and the folder-link row rely on links created below, so they are skipped off
    // Unix.
    if (target.contains("link") || target.contains("folder/"))
        QSKIP("symbolic links are a POSIX feature here");
#endif
    TestWorld world;
    // The roundabout-path row assumes that home sits directly under the root.
    QCOMPARE(world.home(), world.root() + "/home");
    fillJournal();
    const QString journal = JournalStore::journalFile();
    // A copy runs on the journal: its -wal and -shm files are there.
    auto running = std::make_unique<JournalStore>();
    QVERIFY(running->open());
    // The lock is taken as a running copy would take it, so the lock file exists and can serve as
    // a target.
    JournalGuard guard(journal);
    QVERIFY(guard.take());
    const QDateTime at(QDate(2026, 12, 1), QTime(9, 30));
    // A copy named like the one made when the journal is cleared, stamped 1 December at 9:30.
    // write returns an empty string when it succeeded.
    const QString clearCopy = JournalBackup::nameFor(journal, at);
    QVERIFY(JournalBackup::write(journal, clearCopy).isEmpty());
    QString why;
    // A daily copy made through JournalBackups. On failure the result is empty and why holds the
    // reason.
    const std::optional<JournalBackups::Copy> daily = JournalBackups(journal).write(at, "", &why);
    QVERIFY2(daily, qPrintable(why));
    QVERIFY(QFile::link(journal, world.root() + "/link.sqlite"));
    // The journal's folder gets a link too, so the journal can be reached through another folder
    // name.
    QVERIFY(QFile::link(JournalStore::journalFolder(), world.root() + "/folder"));
    QFile old(world.root() + "/old.csv");
    // A five-byte file that must survive unless --force replaces it.
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("kept\n") == 5);
    old.close();

    QString path = target;
    // Order matters. "%journal-walX" is replaced before "%journal", which would otherwise turn it
    // into the journal's path followed by "-walX". Likewise "%rootname" goes before "%root", its
    // prefix.
    path.replace("%journal-walX", journal + "-wal");
    path.replace("%journal", journal);
    path.replace("%clearcopy", clearCopy);
    path.replace("%dailycopy", daily->path);
    path.replace("%rootname", QFileInfo(world.root()).fileName());
    path.replace("%root", world.root());
    // Closing the test's own store must leave no -wal file, as this row requires before the
    // export.
    if (target == "%journal-walX") {
        // The export would write a -wal file that SQLite then takes for the journal's own.
        running.reset();
        QVERIFY(!QFileInfo::exists(path));
    } else if (target.startsWith("%journal-")) {
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }
    // SQLite itself writes the -wal and -shm files of a reader; the rest must keep their bytes.
    const QStringList kept = {journal, journal + ".lock", clearCopy, daily->path,
                              world.root() + "/old.csv"};
    // One fingerprint per kept file, in the same order, taken just before the run.
    QList<QByteArray> before;
    for (const QString &file : kept)
        before << fingerprint(file);

    QStringList arguments {"--export", "2026-12-01", "2026-12-02", path};
    // --force goes first, so an option placed before the range must be accepted.
    if (force)
        arguments.prepend("--force");
    QProcess program;
    start(program, world, arguments);
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString error = QString::fromUtf8(program.readAllStandardError());
    // Both streams are shown on failure to help tell why.
    QVERIFY2(program.exitCode() == exitCode, qPrintable(out + error));
    QVERIFY2((exitCode == 0 ? out : error).contains(said), qPrintable(out + error));
    for (int i = 0; i < kept.size(); ++i) {
        // The only change allowed is old.csv, when --force succeeded in replacing it.
        if (!(force && exitCode == 0 && kept.at(i).endsWith("old.csv")))
            QVERIFY2(fingerprint(kept.at(i)) == before.at(i), qPrintable(kept.at(i)));
    }
    // The -wal and -shm files may change. But none of these files may begin with the export's
    // byte-order mark and header, except the target itself, or CSV bytes were written into it.
    for (const QString &file : kept + QStringList {journal + "-wal", journal + "-shm"}) {
        QFile f(file);
        // Eight bytes cover the three-byte mark and "id;".
        if (f.open(QIODevice::ReadOnly))
            QVERIFY2(!f.read(8).startsWith("\xEF\xBB\xBFid;") || file == path, qPrintable(file));
    }
    // The journal reads as before, all three operations in it; the file has two of them.
    QCOMPARE(JournalReader().rows(), 3);
    if (exitCode == 0) {
        QString bad;
        // parseFile counts the header as a record, so 3 means the header plus two operations.
        QCOMPARE(CsvReader::parseFile(path, &bad).size(), 3);
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
    }
}

// Checks that cells starting with '=' or '@' are written with a leading apostrophe, so a
// spreadsheet shows them as text.
void TestCommandLine::exportedCellsAreNeverFormulas()
{
    TestWorld world;
    // A formula placed in the name field. It must come out as plain text.
    const QString link = "=HYPERLINK(\"http://x.example/\",\"Нажмите\")";
    {
        JournalStore store;
        QVERIFY(store.open());
        TransactionInfo r = SampleData::record("Contact", 7001);
        r.fio_from_to = link;
        r.alter_control = "@SUM(1+1)";
        QVERIFY(store.insert(r, QDate(2026, 12, 1)));
    }
    const QString path = world.root() + "/day.csv";
    QProcess program;
    start(program, world, {"--export", "2026-12-01", "2026-12-01", path});
    QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
    QCOMPARE(program.exitCode(), 0);
    QString error;
    const QList<QStringList> records = CsvReader::parseFile(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The header and the one operation.
    QCOMPARE(records.size(), 2);
    // Both formula cells come back with an apostrophe in front. The other cells are SampleData's
    // values, with the date in dd.MM.yyyy form and the amount with a decimal comma.
    QCOMPARE(records.at(1),
             QStringList({"1", "Contact", "7001", "'@SUM(1+1)", "01.12.2026", "1515,50", "'" + link,
                          "Оплата услуг", "нет", "", ""}));
}

// Runs without a GUI application object, since the program under test is a separate process.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
