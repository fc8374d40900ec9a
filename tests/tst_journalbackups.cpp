// The journal's own copies: one a day in the backups folder beside the journal, whole, readable
// by their owner alone, every one kept (they are fiscal records), as are the copies made when the
// journal was cleared.

#include "journal/dailybackup.h"
#include "journal/journalbackup.h"
#include "journal/journalbackups.h"
#include "journal/journalstore.h"
#include "journalreader.h"
#include "sampledata.h"
#include "testworld.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

namespace {
QList<QVariantList> rowsOf(const QString &file)
{
    return JournalReader(file).select("SELECT * FROM transactions ORDER BY id");
}

QFileDevice::Permissions modeOf(const QString &path)
{
    return QFileInfo(path).permissions() & QFileDevice::Permissions(0x7777 & ~0x0700);
}
const QFileDevice::Permissions ownerFolder(0x7000);
const QFileDevice::Permissions ownerFile(0x6000);

QStringList namesOf(const QList<JournalBackups::Copy> &copies)
{
    QStringList names;
    for (const JournalBackups::Copy &c : copies)
        names << QFileInfo(c.path).fileName();
    return names;
}
} // namespace

class TestJournalBackups : public QObject
{
    Q_OBJECT
private slots:
    void oneCopyADayNoneRemoved();
    void journalAndCopiesForTheUserAlone();
};

void TestJournalBackups::oneCopyADayNoneRemoved()
{
    TestWorld world;
    const QString journal = JournalStore::journalFile();
    JournalStore store;
    QVERIFY(store.open());
    for (int i = 1; i <= 50; ++i)
        QVERIFY(store.insert(SampleData::record("Unistream", quint64(i)), QDate(2024, 5, 1)));
    const JournalBackups backups(journal);
    QCOMPARE(backups.folder(), JournalStore::journalFolder() + "/backups");

    // Fifteen days of copies, and the copy a clearing left beside the journal.
    const QDateTime today(QDate(2026, 12, 13), QTime(9, 30));
    QString error;
    for (int day = 15; day >= 1; --day)
        QVERIFY2(backups.write(today.addDays(-day), QString(), &error), qPrintable(error));
    const QString cleared = JournalBackup::nameFor(journal, today.addDays(-30));
    QVERIFY(QFile::copy(journal, cleared));
    QVERIFY(QFile(backups.folder() + "/db_local-20261213-093000.sqlite.part")
                    .open(QIODevice::WriteOnly));

    DailyBackup daily(journal);
    QVERIFY(daily.step(14, today));
    const QList<JournalBackups::Copy> kept = backups.copies();
    QCOMPARE(kept.size(), 16);
    QCOMPARE(namesOf(kept).first(), QStringLiteral("db_local-20261128-093000.sqlite"));
    QCOMPARE(daily.state().path, kept.last().path);
    QCOMPARE(daily.state().at, today);
    QCOMPARE(daily.state().error, QString());
    QCOMPARE(QFileInfo(kept.last().path).fileName(),
             QStringLiteral("db_local-20261213-093000.sqlite"));
    QVERIFY(QFile::exists(cleared));
    QCOMPARE(QDir(backups.folder()).entryList({"*.part"}, QDir::Files), QStringList());

    // Whole, and the operations readable by nobody else.
    QCOMPARE(rowsOf(kept.last().path), rowsOf(journal));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
    for (const JournalBackups::Copy &c : kept)
        QCOMPARE(QFile::permissions(c.path) & others, QFileDevice::Permissions());

    // Once a day: later the same day nothing more; the next day one more, the oldest still there.
    QVERIFY(!daily.step(14, today.addSecs(3600)));
    QCOMPARE(backups.copies().size(), 16);
    DailyBackup restarted(journal);
    QVERIFY(restarted.step(14, today.addSecs(7200))); // learns of today's copy, writes none
    QCOMPARE(backups.copies().size(), 16);
    QVERIFY(restarted.step(14, today.addDays(1)));
    QCOMPARE(namesOf(backups.copies()).last(), QStringLiteral("db_local-20261214-093000.sqlite"));
    QCOMPARE(backups.copies().size(), 17);
    QCOMPARE(namesOf(backups.copies()).first(), QStringLiteral("db_local-20261128-093000.sqlite"));
    // None kept: none made.
    DailyBackup off(journal);
    off.step(0, today.addDays(2));
    QCOMPARE(namesOf(backups.copies()).last(), QStringLiteral("db_local-20261214-093000.sqlite"));
}

void TestJournalBackups::journalAndCopiesForTheUserAlone()
{
#ifdef Q_OS_WIN
    QSKIP("the modes of Unix");
#endif
    TestWorld world;
    // Whatever the umask lets through, and a folder of an earlier version open to everyone.
    const mode_t umaskBefore = ::umask(0);
    const QString folder = JournalStore::journalFolder();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
    const QString journal = JournalStore::journalFile();
    QString cleared;
    QString daily;
    {
        JournalStore store;
        QVERIFY(store.open());
        QVERIFY(store.insert(SampleData::record("Unistream", 1), QDate(2024, 5, 1)));
        QVERIFY(QFile::exists(journal + "-wal"));
        QVERIFY(QFile::exists(journal + "-shm"));
        for (const QString &file : QStringList {journal, journal + "-wal", journal + "-shm"})
            QVERIFY2(modeOf(file) == ownerFile, qPrintable(file));
        DailyBackup backup(journal);
        QVERIFY(backup.step(14, QDateTime(QDate(2026, 12, 13), QTime(9, 30))));
        daily = backup.state().path;
        const JournalBackup::Outcome outcome = JournalBackup::backUpAndClear(&store);
        QVERIFY2(outcome.cleared, qPrintable(outcome.reason));
        cleared = outcome.backup;
    }
    ::umask(umaskBefore);
    QCOMPARE(modeOf(folder), ownerFolder);
    QCOMPARE(modeOf(JournalBackups::folderFor(journal)), ownerFolder);
    QVERIFY(!daily.isEmpty());
    QCOMPARE(modeOf(daily), ownerFile);
    QCOMPARE(modeOf(cleared), ownerFile);
    QCOMPARE(rowsOf(cleared).size(), 1);

    // A journal of an earlier version, with its -wal, is closed when it opens.
    QVERIFY(QFile::setPermissions(journal, QFileDevice::Permissions(0x6644)));
    QFile wal(journal + "-wal");
    QVERIFY(wal.open(QIODevice::WriteOnly));
    wal.close();
    QVERIFY(QFile::setPermissions(journal + "-wal", QFileDevice::Permissions(0x6644)));
    JournalStore again;
    QVERIFY(again.open());
    QCOMPARE(modeOf(journal), ownerFile);
    QCOMPARE(modeOf(journal + "-wal"), ownerFile);
}

QTEST_GUILESS_MAIN(TestJournalBackups)
#include "tst_journalbackups.moc"
