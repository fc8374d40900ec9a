#include "base/platform.h"
#include "testhttpserver.h"
#include "testworld.h"
#include "update/updatechecker.h"
#include "update/updateworkflow.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {
// A program that leaves a mark beside itself when it runs.
const QByteArray script = "#!/bin/sh\necho started > \"$0.started\"\n";

QString sha256Of(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256)
                                   .toHex());
}

QString writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QString();
    return path;
}
} // namespace

class TestUpdateChecker : public QObject
{
    Q_OBJECT
private slots:
    void isNewer_data();
    void isNewer();
    void manifest_data();
    void manifest();
    void startVerified_data();
    void startVerified();
    void workflowOffersOnceAndRejectsForeignFile();
};

void TestUpdateChecker::isNewer_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");

    QTest::newRow("patch") << "1.0.1" << "1.0.0" << true;
    QTest::newRow("numeric, not text") << "1.10" << "1.9" << true;
    QTest::newRow("numeric, not text, older") << "1.9" << "1.10" << false;
    QTest::newRow("equal") << "1.0.0" << "1.0.0" << false;
    QTest::newRow("missing components are zero") << "1.0" << "1.0.0" << false;
    QTest::newRow("extra component") << "1.0.0.1" << "1.0.0" << true;
    QTest::newRow("major") << "2" << "1.99.99" << true;
    QTest::newRow("older") << "0.9.9" << "1.0.0" << false;
    QTest::newRow("suffix") << "1.0.1-beta" << "1.0.0" << false;
    QTest::newRow("prefix") << "v2.0" << "1.0.0" << false;
    QTest::newRow("empty") << "" << "1.0.0" << false;
    QTest::newRow("empty part") << "2..0" << "1.0.0" << false;
}

void TestUpdateChecker::isNewer()
{
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(UpdateChecker::isNewer(candidate, current), newer);
}

void TestUpdateChecker::manifest_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QString>("log"); // the critical line, empty for none

    const QByteArray hash = sha256Of("setup").toLatin1();
    const auto manifest = [&hash](const QByteArray &version) -> QByteArray {
        return "{\"version\": \"" + version + "\", \"url\": \"ostrel-setup.exe\", \"sha256\": \""
               + hash.toUpper() + "\", \"info\": \"Исправлена печать слипов\"}";
    };
    const QByteArray current = UpdateChecker::currentVersion().toLatin1();

    QTest::newRow("newer") << 200 << manifest(current + ".1") << true << "";
    QTest::newRow("older") << 200 << manifest("0.0.1") << false << "";
    QTest::newRow("equal") << 200 << manifest(current) << false << "";
    QTest::newRow("not json") << 200 << QByteArray("{\"version\": ") << false
                              << "manifest garbled";
    QTest::newRow("not an object") << 200 << QByteArray("[\"9.0\"]") << false
                                   << "manifest garbled";
    QTest::newRow("bad version") << 200 << manifest("9.x") << false << "manifest garbled";
    QTest::newRow("short hash")
        << 200 << QByteArray("{\"version\": \"9.0\", \"url\": \"a.exe\", \"sha256\": \"abc\"}")
        << false << "manifest garbled";
    QTest::newRow("no url")
        << 200 << QByteArray("{\"version\": \"9.0\", \"sha256\": \"" + hash + "\"}") << false
        << "manifest garbled";
    QTest::newRow("unreachable") << 404 << manifest("9.0") << false << "manifest unreachable";
}

void TestUpdateChecker::manifest()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, announced);
    QFETCH(QString, log);
    TestWorld world;
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Resource resource;
    resource.status = status;
    resource.body = body;
    server.setResource("/update/manifest.json", resource);
    world.writeSettings(
        {{"Update/manifestUrl", server.url("/update/manifest.json").toString()}});

    SettingsStore settings;
    UpdateChecker checker(&settings);
    QSignalSpy spy(&checker, &UpdateChecker::sigNewVersion);
    if (!log.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QRegularExpression::escape(log)));
    checker.start();
    QTRY_VERIFY(!server.requests().isEmpty() && !checker.isChecking());

    QCOMPARE(spy.count(), announced ? 1 : 0);
    if (!announced) {
        QVERIFY(checker.announcedSha256().isEmpty());
        return;
    }
    const QString hash = sha256Of("setup");
    QCOMPARE(spy.at(0), (QList<QVariant>{server.url("/update/ostrel-setup.exe").toString(),
                                         "Исправлена печать слипов", hash}));
    QCOMPARE(checker.announcedSha256(), hash);
}

void TestUpdateChecker::startVerified_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expectedHash");
    QTest::addColumn<int>("result");

    QTest::newRow("hash matches") << script << sha256Of(script)
                                  << int(UpdateChecker::StartResult::Started);
    QTest::newRow("hash in capitals") << script << sha256Of(script).toUpper()
                                      << int(UpdateChecker::StartResult::Started);
    QTest::newRow("hash differs") << script << sha256Of("another build")
                                  << int(UpdateChecker::StartResult::Rejected);
    QTest::newRow("nothing announced") << script << QString()
                                       << int(UpdateChecker::StartResult::Rejected);
    const QByteArray notAProgram = "just text, no interpreter line\n";
    QTest::newRow("not a program") << notAProgram << sha256Of(notAProgram)
                                   << int(UpdateChecker::StartResult::NotStarted);
}

void TestUpdateChecker::startVerified()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expectedHash);
    QFETCH(int, result);
    TestWorld world;
    const QString path = writeFile(world.temp() + "/ostrel-setup", content);
    QVERIFY(!path.isEmpty());
    const QString mark = path + ".started";

    if (result == int(UpdateChecker::StartResult::Rejected))
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("SHA-256 mismatch"));
    if (result == int(UpdateChecker::StartResult::NotStarted))
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("cannot start"));
    QCOMPARE(int(UpdateChecker::startVerified(path, expectedHash)), result);

    if (result == int(UpdateChecker::StartResult::Started)) {
        QTRY_VERIFY(QFile::exists(mark));
        QVERIFY(QFile::exists(path));
    } else if (result == int(UpdateChecker::StartResult::Rejected)) {
        QVERIFY(!QFile::exists(path)); // deleted, so nothing can start it later
        QVERIFY(!QFile::exists(mark));
    } else {
        QVERIFY(!QFile::exists(mark));
    }
}

void TestUpdateChecker::workflowOffersOnceAndRejectsForeignFile()
{
    TestWorld world;
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Resource file;
    file.body = script;
    file.acceptRanges = "bytes";
    server.setResource("/ostrel-setup.sh", file);
    const QString url = server.url("/ostrel-setup.sh").toString();

    SettingsStore settings;
    UpdateWorkflow workflow(&settings);
    QSignalSpy offered(&workflow, &UpdateWorkflow::offered);
    QSignalSpy downloaded(&workflow, &UpdateWorkflow::downloaded);
    QSignalSpy rejected(&workflow, &UpdateWorkflow::rejected);
    QSignalSpy started(&workflow, &UpdateWorkflow::updateStarted);

    // Announced with the hash of another file: offered, downloaded, then refused and deleted.
    emit workflow.checker()->sigNewVersion(url, "info", sha256Of("something else"));
    QCOMPARE(offered.count(), 1);
    workflow.accept(url);
    // Repeated while the accepted download runs: not offered again.
    emit workflow.checker()->sigNewVersion(url, "info", sha256Of("something else"));
    QCOMPARE(offered.count(), 1);
    QTRY_COMPARE(downloaded.count(), 1);
    const QString path = downloaded.at(0).at(0).toString();
    QCOMPARE(path, world.temp() + "/ostrel-setup.sh");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("SHA-256 mismatch"));
    workflow.startDownloaded(path);
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(started.count(), 0);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(path + ".started"));

    // After a refused file the next announcement is offered again.
    emit workflow.checker()->sigNewVersion(url, "info", sha256Of(script));
    QCOMPARE(offered.count(), 2);
}

QTEST_MAIN(TestUpdateChecker)
#include "tst_updatechecker.moc"
