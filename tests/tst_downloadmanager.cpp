/*
 * Exercises DownloadManagerHTTP against a local TestHttpServer whose resource options hold, cut,
 * stall, trickle or endlessly extend a 204800-byte body. Each test builds a TestWorld temp folder
 * and a resource, then starts a download to a final path. It watches the manager's signals through
 * QSignalSpy and, in most tests, the companion ".part" file as it grows. Tests then check three
 * things: the GET and HEAD requests the server recorded with their Range headers, the final file
 * against the body, and whether the partial file was kept. pause, resume, a second download call
 * and the size, watchdog and slow limits are driven in between to steer the transfer.
 */
#include "update/downloadmanagerhttp.h"
#include "testhttpserver.h"
#include "testworld.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Serves both as the server's resource key and as the URL path handed to the manager.
const QByteArray filePath = "/ostrel-setup.exe";
// 64 KiB: the point where the server holds, cuts or stalls, and so the size the partial file is
// expected to reach first.
constexpr qint64 firstPart = 64 * 1024;

// Bytes that differ from position to position, so a misplaced range shows.
QByteArray makeBody()
{
    // Deterministic, so every test compares against the same 204800 bytes without storing them.
    QByteArray body;
    body.reserve(200 * 1024);
    quint32 x = 12345;
    for (int i = 0; i < 200 * 1024; ++i) {
        // Each step multiplies and adds a constant and keeps only the top byte of the 32-bit
        // state; unsigned arithmetic wraps instead of overflowing.
        x = x * 1103515245u + 12345u;
        body.append(char(x >> 24));
    }
    return body;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file yields a marker rather than an empty array, so comparing it with the body
    // fails instead of matching an empty expectation.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // QVERIFY in a void helper records the failure and returns from the helper only; the calling
    // test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray fullRange(qint64 from, qint64 size)
{
    // Builds the Range value the tests expect, with the whole size as its end: fullRange(65536,
    // 204800) gives "bytes=65536-204800".
    return "bytes=" + QByteArray::number(from) + '-' + QByteArray::number(size);
}
} // namespace

class TestDownloadManager : public QObject
{
    Q_OBJECT
private slots:
    void pauseThenResume_data();
    void pauseThenResume();
    void secondCallRestartsFromZero();
    void failureIsNeverComplete_data();
    void failureIsNeverComplete();
    void followsRedirect();
    void stallReportsOnceAndCompletes();
    void bodyPastTheExpectedSizeIsGivenUp_data();
    void bodyPastTheExpectedSizeIsGivenUp();
    void trickleIsGivenUp_data();
    void trickleIsGivenUp();
};

void TestDownloadManager::pauseThenResume_data()
{
    // "BYTES" checks that the unit is matched without regard to case; the empty row leaves the
    // header unset, and the test then expects no Range header on either GET.
    QTest::addColumn<QByteArray>("acceptRanges");
    QTest::newRow("bytes") << QByteArray("bytes");
    QTest::newRow("BYTES") << QByteArray("BYTES");
    QTest::newRow("no ranges") << QByteArray();
}

void TestDownloadManager::pauseThenResume()
{
    QFETCH(QByteArray, acceptRanges);
    TestWorld world;
    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray body = makeBody();
    TestHttpServer::Resource resource;
    resource.body = body;
    resource.acceptRanges = acceptRanges;
    // The server holds the reply after 64 KiB, so the partial file settles at exactly firstPart
    // while the transfer is paused.
    resource.holdAfter = firstPart;
    server.setResource(filePath, resource);

    const QString path = world.temp() + QStringLiteral("/ostrel-setup.exe");
    const QString part = path + QStringLiteral(".part");
    // The first GET still asks from zero, so these stale bytes must be discarded rather than
    // resumed from.
    writeFile(part, "stale bytes of an older download");

    DownloadManagerHTTP dm(QString{});
    QSignalSpy lines(&dm, &DownloadManagerHTTP::addLine);
    QSignalSpy complete(&dm, qOverload<QString>(&DownloadManagerHTTP::downloadComplete));
    QSignalSpy completeWithId(&dm,
                              qOverload<QString, QString>(&DownloadManagerHTTP::downloadComplete));
    QSignalSpy failed(&dm, qOverload<QString, QString>(&DownloadManagerHTTP::downloadError));
    QSignalSpy percent(&dm, &DownloadManagerHTTP::progress);

    // The third argument comes back as the second value of the two-argument downloadComplete.
    dm.download(server.url(QString::fromLatin1(filePath)), path, QStringLiteral("42"));
    // Polls until the held reply has written exactly the first part; pausing earlier would leave
    // the resume point unknown.
    QTRY_COMPARE(QFileInfo(part).size(), firstPart);
    dm.pause();
    // A file that appears at the final path meanwhile is replaced at completion.
    writeFile(path, "old version");
    dm.resume();
    QTRY_COMPARE(complete.count(), 1);

    const auto gets = server.requests("GET");
    // Two GETs but one HEAD: resuming reissues only the GET.
    QCOMPARE(gets.size(), 2);
    QCOMPARE(server.requests("HEAD").size(), 1);
    // Without ranges neither GET carries Range, yet the final file must equal the body, so the
    // second transfer has to start over and not append to the part.
    if (acceptRanges.isEmpty()) {
        QVERIFY(!gets.at(0).hasHeader("Range"));
        QVERIFY(!gets.at(1).hasHeader("Range"));
    } else {
        QCOMPARE(gets.at(0).header("Range"), fullRange(0, body.size()));
        QCOMPARE(gets.at(1).header("Range"), fullRange(firstPart, body.size()));
    }
    // The "old version" written at the final path during the pause must be gone, replaced by the
    // full body.
    QVERIFY(readFile(path) == body);
    QVERIFY(!QFile::exists(part));
    QCOMPARE(complete.at(0).at(0).toString(), path);
    QCOMPARE(completeWithId.at(0), (QList<QVariant>{path, QStringLiteral("42")}));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(percent.last().at(0).toInt(), 100);

    QStringList headerLines;
    for (const auto &args : lines)
        headerLines << args.at(0).toString();
    // Reply headers are reported through addLine as "Name = value", e.g. "Content-Length =
    // 204800".
    QVERIFY(headerLines.contains(QStringLiteral("Content-Length = %1").arg(body.size())));
    QCOMPARE(headerLines.contains(QStringLiteral("Accept-Ranges = ") + acceptRanges),
             !acceptRanges.isEmpty());
}

void TestDownloadManager::secondCallRestartsFromZero()
{
    TestWorld world;
    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray body = makeBody();
    TestHttpServer::Resource resource;
    resource.body = body;
    resource.acceptRanges = "bytes";
    resource.holdAfter = firstPart;
    server.setResource(filePath, resource);
    const QString path = world.temp() + QStringLiteral("/ostrel-setup.exe");

    DownloadManagerHTTP dm(QString{});
    QSignalSpy complete(&dm, qOverload<QString>(&DownloadManagerHTTP::downloadComplete));
    QSignalSpy failed(&dm, qOverload<QString, QString>(&DownloadManagerHTTP::downloadError));
    const QUrl url = server.url(QString::fromLatin1(filePath));
    dm.download(url, path);
    // The second call comes while the first reply is held after 64 KiB.
    QTRY_COMPARE(QFileInfo(path + QStringLiteral(".part")).size(), firstPart);
    dm.download(url, path);
    QTRY_COMPARE(complete.count(), 1);

    const auto gets = server.requests("GET");
    QCOMPARE(gets.size(), 2);
    // The second GET starts at zero although 64 KiB are already on disk.
    QCOMPARE(gets.at(1).header("Range"), fullRange(0, body.size()));
    QVERIFY(readFile(path) == body);
    QCOMPARE(failed.count(), 0); // the abandoned transfer is no failure
}

void TestDownloadManager::failureIsNeverComplete_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("getStatus");
    QTest::addColumn<qint64>("cutAfter");
    QTest::addColumn<QString>("log");
    QTest::addColumn<qint64>("partSize"); // -1: no partial file

    // status applies to the HEAD and getStatus, when nonzero, to the GET; partSize -1 means no
    // partial file may exist, 0 means an empty one is left.
    QTest::newRow("404") << 404 << 0 << qint64(-1) << "error ( 203 )" << qint64(-1);
    QTest::newRow("404 on the GET") << 200 << 404 << qint64(-1) << "error ( 203 )" << qint64(0);
    QTest::newRow("connection cut") << 200 << 0 << firstPart << "error ( 2 )" << firstPart;
}

void TestDownloadManager::failureIsNeverComplete()
{
    QFETCH(int, status);
    QFETCH(int, getStatus);
    QFETCH(qint64, cutAfter);
    QFETCH(QString, log);
    QFETCH(qint64, partSize);
    TestWorld world;
    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray body = makeBody();
    TestHttpServer::Resource resource;
    resource.body = body;
    resource.acceptRanges = "bytes";
    resource.status = status;
    resource.getStatus = getStatus;
    resource.cutAfter = cutAfter;
    server.setResource(filePath, resource);
    const QString path = world.temp() + QStringLiteral("/ostrel-setup.exe");
    const QString part = path + QStringLiteral(".part");

    DownloadManagerHTTP dm(QString{});
    QSignalSpy complete(&dm, qOverload<QString>(&DownloadManagerHTTP::downloadComplete));
    QSignalSpy failed(&dm, qOverload<QString>(&DownloadManagerHTTP::downloadError));
    QSignalSpy failedWithId(&dm,
                            qOverload<QString, QString>(&DownloadManagerHTTP::downloadError));
    // The expected critical message is swallowed, and the test fails if it never appears.
    QTest::ignoreMessage(QtCriticalMsg, qPrintable(log));
    dm.download(server.url(QString::fromLatin1(filePath)), path, QStringLiteral("7"));
    QTRY_COMPARE(failedWithId.count(), 1);
    // Leaves time for a complete signal that might follow the error to arrive before the counts
    // are checked.
    QTest::qWait(200); // the reply finishes after its error
    QCOMPARE(failedWithId.at(0), (QList<QVariant>{path, QStringLiteral("7")}));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(complete.count(), 0);
    QVERIFY(!QFile::exists(path));
    // An absent partial file is mapped to -1 so one comparison covers all three rows.
    QCOMPARE(QFile::exists(part) ? QFileInfo(part).size() : qint64(-1), partSize);
    if (partSize < 0)
        return;

    // The partial file is kept for a later resume.
    resource.status = 200;
    resource.getStatus = 0;
    resource.cutAfter = -1;
    server.setResource(filePath, resource);
    dm.resume();
    QTRY_COMPARE(complete.count(), 1);
    // Resume asks from the kept size: for the cut row "bytes=65536-204800", for the empty part
    // "bytes=0-204800".
    QCOMPARE(server.requests("GET").last().header("Range"), fullRange(partSize, body.size()));
    QVERIFY(readFile(path) == body);
    // Still one error: the successful resume adds none.
    QCOMPARE(failedWithId.count(), 1);
}

void TestDownloadManager::followsRedirect()
{
    TestWorld world;
    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray body = makeBody();
    TestHttpServer::Resource resource;
    resource.body = body;
    server.setResource(filePath, resource);
    TestHttpServer::Resource moved;
    moved.status = 302;
    // "/latest" answers 302 with the absolute URL of the real file, so only following the redirect
    // can produce the body.
    moved.location = server.url(QString::fromLatin1(filePath)).toEncoded();
    server.setResource("/latest", moved);
    const QString path = world.temp() + QStringLiteral("/ostrel-setup.exe");

    DownloadManagerHTTP dm(QString{});
    QSignalSpy complete(&dm, qOverload<QString>(&DownloadManagerHTTP::downloadComplete));
    dm.download(server.url(QStringLiteral("/latest")), path);
    QTRY_COMPARE(complete.count(), 1);
    QVERIFY(readFile(path) == body);
}

void TestDownloadManager::stallReportsOnceAndCompletes()
{
    TestWorld world;
    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray body = makeBody();
    TestHttpServer::Resource resource;
    resource.body = body;
    resource.acceptRanges = "bytes";
    resource.stallAfter = firstPart;
    // A 900 ms stall against a 300 ms watchdog: the one-argument error must fire exactly once, the
    // two-argument one never, and the transfer must still finish.
    resource.stallMs = 900;
    server.setResource(filePath, resource);
    const QString path = world.temp() + QStringLiteral("/ostrel-setup.exe");

    DownloadManagerHTTP dm(QString{});
    dm.setWatchdogInterval(300);
    QSignalSpy complete(&dm, qOverload<QString>(&DownloadManagerHTTP::downloadComplete));
    QSignalSpy stalled(&dm, qOverload<QString>(&DownloadManagerHTTP::downloadError));
    QSignalSpy failed(&dm, qOverload<QString, QString>(&DownloadManagerHTTP::downloadError));
    QTest::ignoreMessage(QtCriticalMsg, "timeout");
    dm.download(server.url(QString::fromLatin1(filePath)), path);
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 15000);
    QCOMPARE(stalled.count(), 1);
    QCOMPARE(stalled.at(0).at(0).toString(), path);
    QCOMPARE(failed.count(), 0);
    QVERIFY(readFile(path) == body);
}

void TestDownloadManager::bodyPastTheExpectedSizeIsGivenUp_data()
{
    QTest::addColumn<bool>("endless");
    QTest::addColumn<bool>("acceptRanges");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("log"); // empty: the download completes

    // The whole body, 204800 bytes.
    const qint64 whole = makeBody().size();
    QTest::newRow("a body without end") << true << false << firstPart << "passes the expected";
    QTest::newRow("a body without end, ranges announced")
            << true << true << firstPart << "passes the expected";
    // A Content-Length above the limit is refused from the HEAD alone, so no GET is sent.
    QTest::newRow("a longer body, its length announced")
            << false << true << firstPart << "more than the";
    // 204799 against 204800: one byte over is enough to refuse; the next row, at exactly the size,
    // completes.
    QTest::newRow("a body one byte longer") << false << true << whole - 1 << "more than the";
    QTest::newRow("a body of the expected size") << false << true << whole << "";
}

void TestDownloadManager::bodyPastTheExpectedSizeIsGivenUp()
{
    QFETCH(bool, endless);
    QFETCH(bool, acceptRanges);
    QFETCH(qint64, limit);
    QFETCH(QString, log);
    TestWorld world;
    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray body = makeBody();
    TestHttpServer::Resource resource;
    resource.body = body;
    resource.endless = endless;
    if (acceptRanges)
        resource.acceptRanges = "bytes";
    server.setResource(filePath, resource);
    const QString path = world.temp() + QStringLiteral("/ostrel-setup.exe");
    const QString part = path + QStringLiteral(".part");

    DownloadManagerHTTP dm(QString{});
    dm.setSizeLimit(limit);
    QSignalSpy complete(&dm, qOverload<QString>(&DownloadManagerHTTP::downloadComplete));
    QSignalSpy failed(&dm, qOverload<QString, QString>(&DownloadManagerHTTP::downloadError));
    // The partial file, looked at whenever a piece of the body has come.
    qint64 largest = 0;
    // Records the largest partial size seen at any progress signal, so a file that briefly grew
    // past the limit and was then cut back still fails.
    connect(&dm, &DownloadManagerHTTP::sigFileDownloadedProgress, this,
            [&] { largest = qMax(largest, QFileInfo(part).size()); });
    if (!log.isEmpty()) {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(log));
        // An endless body, seen only while it arrives, also logs a critical line starting with
        // "error".
        if (endless)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^error"));
    }
    dm.download(server.url(QString::fromLatin1(filePath)), path, QStringLiteral("7"));
    // Without a limit a body without end fills the disk; the wait ends well before that.
    QTRY_VERIFY_WITH_TIMEOUT(complete.count() + failed.count() > 0
                                     || QFileInfo(part).size() > 64 * limit,
                             20000);
    QVERIFY2(QFileInfo(part).size() <= limit, qPrintable(QString::number(QFileInfo(part).size())));
    QVERIFY(largest <= limit);
    QTest::qWait(100); // a late signal of the given-up reply would show here
    if (log.isEmpty()) {
        QCOMPARE(complete.count(), 1);
        QVERIFY(readFile(path) == body);
        return;
    }
    QCOMPARE(failed.count(), 1);
    QCOMPARE(complete.count(), 0);
    QVERIFY(!QFile::exists(path));
    // A body announced longer is refused before any of it is asked for.
    QCOMPARE(server.requests("GET").size(), endless ? 1 : 0);
}

void TestDownloadManager::trickleIsGivenUp_data()
{
    QTest::addColumn<int>("trickleMs"); // a piece every
    QTest::addColumn<int>("trickleBytes"); // of this many bytes
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<bool>("givenUp");
    // The window is 600 ms and needs 60 bytes: a byte every 50 ms brings 12 at most.
    QTest::newRow("a byte every 50 ms") << 50 << 1 << 4096 << true;
    // 40 bytes every 20 ms bring 1200, twenty times the least: slow, but a transfer.
    QTest::newRow("40 bytes every 20 ms") << 20 << 40 << 4000 << false;
}

void TestDownloadManager::trickleIsGivenUp()
{
    QFETCH(int, trickleMs);
    QFETCH(int, trickleBytes);
    QFETCH(int, bodySize);
    QFETCH(bool, givenUp);
    TestWorld world;
    TestHttpServer server;
    QVERIFY(server.listen());
    // 4096 or 4000 bytes, enough for the trickle to last over several 600 ms windows.
    const QByteArray body = makeBody().left(bodySize);
    TestHttpServer::Resource resource;
    resource.body = body;
    resource.acceptRanges = "bytes";
    resource.trickleMs = trickleMs;
    resource.trickleBytes = trickleBytes;
    server.setResource(filePath, resource);
    const QString path = world.temp() + QStringLiteral("/ostrel-setup.exe");

    DownloadManagerHTTP dm(QString{});
    // Data comes far more often than the pause and stall clocks would notice.
    dm.setSlowLimit(600, 60);
    QSignalSpy complete(&dm, qOverload<QString>(&DownloadManagerHTTP::downloadComplete));
    QSignalSpy failed(&dm, qOverload<QString, QString>(&DownloadManagerHTTP::downloadError));
    if (givenUp) {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("less than 60 bytes in 600 ms"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^error"));
    }
    dm.download(server.url(QString::fromLatin1(filePath)), path, QStringLiteral("7"));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count() + failed.count(), 1, 20000);
    QCOMPARE(failed.count(), givenUp ? 1 : 0);
    QCOMPARE(complete.count(), givenUp ? 0 : 1);
    if (givenUp) {
        // What came stays for a later try.
        QVERIFY(QFileInfo(path + ".part").size() < body.size());
        QVERIFY(!QFile::exists(path));
    } else {
        QVERIFY(readFile(path) == body);
    }
}

QTEST_GUILESS_MAIN(TestDownloadManager)
#include "tst_downloadmanager.moc"
