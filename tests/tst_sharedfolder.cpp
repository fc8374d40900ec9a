// The shared folder is a share mounted at a path, or a folder someone may rename or make again:
// the desk writes its print tasks and reads the register's answers only in the folder it took
// into use, never into an empty mount point or a new folder at the same path, where nobody would
// ever read them.

#include "journal/deskhealth.h"
#include "journal/healthwatch.h"
#include "journal/journalstore.h"
#include "journal/qunistreamdb.h"
#include "journalreader.h"
#include "sampledata.h"
#include "testworld.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

namespace {
// Each pass of these workers also asks a transfer database that is not there.
constexpr int waitMs = 30000;

TransactionInfo contact(int reference)
{
    TransactionInfo r = SampleData::record(QStringLiteral("Contact"), quint64(reference));
    r.command = SampleData::contactXml(reference);
    return r;
}

QStringList tasksIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("print-*")}, QDir::Files);
}

QString receiptState(int rowId)
{
    return JournalReader()
            .value(QStringLiteral("SELECT state FROM auto_prints WHERE row_id=%1 AND "
                                  "what='receipt'")
                           .arg(rowId))
            .toString();
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

// Leaves nothing mounted behind, whatever the test's end.
struct MountedWhileAlive
{
    QString path;
    ~MountedWhileAlive()
    {
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-q"), path});
    }
};

// The folder's part of the health line, as the window hears it: on this thread, queued, as the
// worker and the transfer scan tell it from theirs.
class FolderHealth : public QObject
{
public:
    explicit FolderHealth(HealthWatch *watch)
    {
        connect(
                watch, &HealthWatch::changed, this,
                [this](const DeskHealth &health) { m_error = health.folderError; },
                Qt::QueuedConnection);
    }
    QString error() const { return m_error; }

private:
    QString m_error;
};

// The alerts that say the desk stopped using the folder.
int alertsNaming(const QSignalSpy &alerts, const QString &folder)
{
    int n = 0;
    for (const QList<QVariant> &alert : alerts)
        n += alert.at(0).toString().contains(folder)
                && alert.at(0).toString().contains(QStringLiteral("остановлены"));
    return n;
}
// Passes every 100 ms, fiscal receipts printed without the cashier.
void startPrinting(QUnistreamDB &worker)
{
    worker.setPauses({100, 60000});
    worker.setAutoPrint(true, false);
    worker.start();
}
} // namespace

class TestSharedFolder : public QObject
{
    Q_OBJECT
private slots:
    void replacedFolderStopsUntilItIsBack();
    void emptyMountPointIsNotUsed();

private:
    void configure(const TestWorld &world, const QString &shared);
};

void TestSharedFolder::configure(const TestWorld &world, const QString &shared)
{
    world.writeSettings({{QStringLiteral("Base/path"), QVariant(shared)},
                         {QStringLiteral("Base/srvDB"), QVariant(QString())},
                         {QStringLiteral("Base/pathDB"), QVariant(world.root() + "/none.fdb")}});
}

void TestSharedFolder::replacedFolderStopsUntilItIsBack()
{
    TestWorld world;
    configure(world, world.shared());
    JournalStore store;
    QVERIFY(store.open());
    QUnistreamDB worker;
    QSignalSpy alerts(&worker, &QUnistreamDB::sigAlert);
    const FolderHealth health(worker.health());
    startPrinting(worker);
    QVERIFY(store.insert(contact(1), QDate(2026, 12, 1), true));
    QTRY_COMPARE_WITH_TIMEOUT(tasksIn(world.shared()).size(), 1, waitMs);

    // Renamed away, and a new folder made at its path.
    const QString away = world.root() + QStringLiteral("/away");
    QVERIFY(QDir().rename(world.shared(), away));
    QVERIFY(QDir().mkpath(world.shared()));
    QVERIFY(store.insert(contact(2), QDate(2026, 12, 1), true));
    QTRY_VERIFY_WITH_TIMEOUT(!health.error().isEmpty(), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(alertsNaming(alerts, world.shared()), 1, waitMs);
    // The cashier prints it by hand meanwhile: refused, and nothing goes into the new folder.
    worker.printSaleCheck(2, 2, true, QStringLiteral("Contact"));
    QTRY_VERIFY_WITH_TIMEOUT(alerts.size() > 1, waitMs);
    QVERIFY2(alerts.last().at(0).toString().contains(world.shared()),
             qPrintable(alerts.last().at(0).toString()));
    QCOMPARE(tasksIn(world.shared()), QStringList());
    QVERIFY(receiptState(2) != QStringLiteral("sent"));

    // The folder in use is back: the receipt goes there, once, and the line is green again.
    QVERIFY(QDir(world.shared()).removeRecursively());
    QVERIFY(QDir().rename(away, world.shared()));
    QTRY_COMPARE_WITH_TIMEOUT(receiptState(2), QStringLiteral("sent"), waitMs);
    QCOMPARE(tasksIn(world.shared()).size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(health.error(), QString(), waitMs);
    QCOMPARE(alertsNaming(alerts, world.shared()), 1);
    QVERIFY(worker.stop(10000));
}

void TestSharedFolder::emptyMountPointIsNotUsed()
{
    if (::geteuid() != 0)
        QSKIP("Mounting a share needs root: run as root to try an empty mount point");
    TestWorld world;
    // The share's own folder, mounted at the path the settings name.
    const QString share = world.root() + QStringLiteral("/share");
    const QString mountPoint = world.root() + QStringLiteral("/mnt/checks");
    QVERIFY(QDir().mkpath(share));
    QVERIFY(QDir().mkpath(mountPoint));
    if (!run(QStringLiteral("mount"), {QStringLiteral("--bind"), share, mountPoint}))
        QSKIP("mount --bind is not allowed here");
    const MountedWhileAlive mounted {mountPoint};
    configure(world, mountPoint);
    JournalStore store;
    QVERIFY(store.open());
    {
        QUnistreamDB worker;
        worker.setPauses({100, 60000});
        worker.setAutoPrint(true, false);
        worker.start();
        QVERIFY(store.insert(contact(1), QDate(2026, 12, 1), true));
        QTRY_COMPARE_WITH_TIMEOUT(tasksIn(share).size(), 1, waitMs);
        QVERIFY(worker.stop(10000));
    }
    // The share drops while the desk is off; the desk starts on the empty mount point.
    QVERIFY(run(QStringLiteral("umount"), {mountPoint}));
    QVERIFY(store.insert(contact(2), QDate(2026, 12, 1), true));
    QUnistreamDB worker;
    QSignalSpy alerts(&worker, &QUnistreamDB::sigAlert);
    const FolderHealth health(worker.health());
    startPrinting(worker);
    QTRY_COMPARE_WITH_TIMEOUT(alertsNaming(alerts, mountPoint), 1, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!health.error().isEmpty(), waitMs);
    QCOMPARE(tasksIn(mountPoint), QStringList());
    QVERIFY(receiptState(2) != QStringLiteral("sent"));

    // The share is back: the receipt goes into it.
    QVERIFY(run(QStringLiteral("mount"), {QStringLiteral("--bind"), share, mountPoint}));
    QTRY_COMPARE_WITH_TIMEOUT(receiptState(2), QStringLiteral("sent"), waitMs);
    QCOMPARE(tasksIn(share).size(), 2);
    QVERIFY(worker.stop(10000));
}

QTEST_MAIN(TestSharedFolder)
#include "tst_sharedfolder.moc"
