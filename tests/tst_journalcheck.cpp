// A damaged journal is found before the program writes to it, and named: a real journal file
// truncated, its header or a B-tree page overwritten, emptied or gone; a -wal file of another
// journal is set aside instead of being replayed. The program itself, on a damaged journal,
// takes nothing and prints nothing.

#include "demodata.h"
#include "journal/journalcheck.h"
#include "journal/journalidentity.h"
#include "journal/journalstore.h"
#include "journalreader.h"
#include "sampledata.h"
#include "testworld.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {
using Problem = JournalCheck::Problem;

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Adds rows operations numbered from first to the journal of this home, through the program's
// own store; the store is returned open, so that what it wrote may still be in the -wal file.
std::unique_ptr<JournalStore> addRows(int first, int rows)
{
    auto store = std::make_unique<JournalStore>();
    if (!store->open())
        return nullptr;
    QList<JournalStore::NewRow> batch;
    for (int i = first; i < first + rows; ++i)
        batch.append({SampleData::record(i % 4 ? "Unistream" : "Contact", quint64(i)),
                      QDate(2024, 1, 1).addDays(i % 300)});
    if (!store->insertAll(batch, false, false))
        return nullptr;
    return store;
}

// The journal file and its -wal file as a crash leaves them, rows first..first+rows-1 in the -wal.
struct Crashed
{
    QByteArray journal;
    QByteArray wal;
};

Crashed crashAfter(int first, int rows)
{
    const std::unique_ptr<JournalStore> store = addRows(first, rows);
    if (!store)
        return {};
    return {bytesOf(JournalStore::journalFile()), bytesOf(JournalStore::journalFile() + "-wal")};
}

int rowCount()
{
    return JournalReader().value("SELECT count(*) FROM transactions").toInt();
}

using Damage = std::function<bool(const QString &journal)>;
} // namespace

Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(JournalCheck::Problem)

class TestJournalCheck : public QObject
{
    Q_OBJECT
private slots:
    void damageIsFound_data();
    void damageIsFound();
    void walOfAnotherJournalIsSetAside_data();
    void walOfAnotherJournalIsSetAside();
    void programOnDamagedJournalTakesNothing();
};

void TestJournalCheck::damageIsFound_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<Problem>("problem");
    const auto resize = [](qint64 part) {
        return [part](const QString &journal) {
            QFile f(journal);
            return f.resize(part < 0 ? f.size() / 2 + 100 : part);
        };
    };
    QTest::newRow("sound") << Damage([](const QString &) { return true; }) << Problem::None;
    QTest::newRow("truncated") << Damage(resize(-1)) << Problem::Damaged;
    QTest::newRow("zero length") << Damage(resize(0)) << Problem::Emptied;
    QTest::newRow("missing") << Damage([](const QString &journal) {
        return QFile::remove(journal);
    }) << Problem::Missing;
    QTest::newRow("header overwritten") << Damage([](const QString &journal) {
        QFile f(journal);
        return f.open(QIODevice::ReadWrite) && f.write(QByteArray(100, 'x')) == 100;
    }) << Problem::Damaged;
    QTest::newRow("B-tree page overwritten") << Damage([](const QString &journal) {
        QFile f(journal);
        const qint64 pages = f.size() / 4096;
        return pages > 8 && f.open(QIODevice::ReadWrite) && f.seek(pages / 2 * 4096)
                && f.write(QByteArray(4096, char(0xa5))) == 4096;
    }) << Problem::Damaged;
}

void TestJournalCheck::damageIsFound()
{
    QFETCH(Damage, damage);
    QFETCH(Problem, problem);
    TestWorld world;
    const QString journal = JournalStore::journalFile();
    QVERIFY(addRows(1, 500));
    QVERIFY(!QFile::exists(journal + "-wal")); // the last connection wrote everything back
    QCOMPARE(JournalIdentity::readFile(journal).size(), 32);
    QVERIFY(damage(journal));
    const QByteArray before = bytesOf(journal);

    const JournalCheck::Verdict verdict = JournalCheck::run(journal);
    QCOMPARE(verdict.problem, problem);
    QCOMPARE(verdict.unchecked, QString());
    QVERIFY2((problem == Problem::Damaged) != verdict.detail.isEmpty(), qPrintable(verdict.detail));
    // Looking wrote nothing.
    QCOMPARE(QFile::exists(journal), problem != Problem::Missing);
    QVERIFY(bytesOf(journal) == before);
    QVERIFY(bytesOf(journal + "-wal").isEmpty());
}

void TestJournalCheck::walOfAnotherJournalIsSetAside_data()
{
    QTest::addColumn<bool>("other");
    QTest::newRow("its own -wal, after a crash") << false;
    QTest::newRow("the -wal of another journal") << true;
}

void TestJournalCheck::walOfAnotherJournalIsSetAside()
{
    QFETCH(bool, other);
    TestWorld world;
    const QString journal = JournalStore::journalFile();
    Crashed crashed;
    if (other) {
        // Another desk's journal, caught by a crash with its rows in its -wal.
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(world.root() + "/other"));
        crashed = crashAfter(1000, 30);
        qputenv("HOME", home);
        QVERIFY(addRows(1, 20));
    } else {
        QVERIFY(addRows(1, 20));
        crashed = crashAfter(21, 10);
        QVERIFY(writeBytes(journal, crashed.journal));
    }
    QVERIFY(crashed.wal.size() > 0);
    QVERIFY(writeBytes(journal + "-wal", crashed.wal));
    QFile::remove(journal + "-shm");
    const QByteArray before = bytesOf(journal);
    const QString id = JournalIdentity::readFile(journal);

    const JournalCheck::Verdict verdict = JournalCheck::run(journal);
    QVERIFY(verdict.isSound());
    QCOMPARE(verdict.unchecked, QString());
    QVERIFY(bytesOf(journal) == before);
    if (other) {
        QVERIFY2(verdict.walSetAside.startsWith(journal + "-wal.other-journal-"),
                 qPrintable(verdict.walSetAside));
        QVERIFY(bytesOf(verdict.walSetAside) == crashed.wal);
        QVERIFY(bytesOf(journal + "-wal").isEmpty());
    } else {
        QCOMPARE(verdict.walSetAside, QString());
        QVERIFY(bytesOf(journal + "-wal") == crashed.wal);
    }
    // The journal stays itself, with its own operations: the ones of the crash too.
    JournalStore store;
    QVERIFY(store.open());
    QCOMPARE(JournalIdentity::read(store.database()), id);
    QCOMPARE(rowCount(), other ? 20 : 30);
    QCOMPARE(JournalReader().value("SELECT min(tr_id) FROM transactions").toInt(), 1);
}

void TestJournalCheck::programOnDamagedJournalTakesNothing()
{
    TestWorld world;
    world.writeSettings({{"Base/path", world.shared()},
                         {"Base/srvDB", QString()},
                         {"Base/pathDB", QString(world.root() + "/missing.fdb")},
                         {"Slip/autoCheck", true}});
    const QString journal = JournalStore::journalFile();
    QVERIFY(addRows(1, 500));
    {
        // One B-tree page overwritten: the rows of the list may still read.
        QFile f(journal);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(f.size() / 4096 / 2 * 4096));
        QVERIFY(f.write(QByteArray(4096, char(0xa5))) == 4096);
    }
    const QByteArray before = bytesOf(journal);
    QVERIFY(DemoData::writeContactFile(world.shared(), DemoData::contactOperation(7001)));
    const QStringList waiting = QDir(world.shared()).entryList(QDir::Files);
    QCOMPARE(waiting.size(), 1);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", world.home());
    env.insert("TMPDIR", world.temp());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QDir::currentPath());
    program.setProcessChannelMode(QProcess::MergedChannels);
    const QString log = world.root() + "/ostrel.log";
    program.setStandardOutputFile(log);
    program.start(OSTREL_BINARY, QStringList());
    QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
    // Three passes of the worker after it was told, or the operation taken.
    const auto skipped = [&log] {
        return QString::fromUtf8(bytesOf(log)).count("Журнал отклонён, проход пропущен");
    };
    QTRY_VERIFY_WITH_TIMEOUT(
            skipped() >= 3 || QDir(world.shared()).entryList(QDir::Files) != waiting, 60000);
    const QString text = QString::fromUtf8(bytesOf(log));
    QCOMPARE(QDir(world.shared()).entryList(QDir::Files), waiting);
    QVERIFY2(text.contains("Critical: Журнал операций " + journal + " повреждён: SQLite "),
             qPrintable(text.right(3000)));
    QVERIFY(text.contains("восстановите последнюю копию журнала из папки " + world.home()
                          + "/Zovar/backups"));

    // The operation waits where it was; nothing printed; the journal as it was.
    QVERIFY(bytesOf(journal) == before);
    QVERIFY(bytesOf(journal + "-wal").isEmpty());

    program.terminate();
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(bytesOf(journal) == before);
}

QTEST_GUILESS_MAIN(TestJournalCheck)
#include "tst_journalcheck.moc"
