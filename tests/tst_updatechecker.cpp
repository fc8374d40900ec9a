/*
 * Tests the update path from a minisign-signed JSON manifest fetched over HTTP to the start of a
 * downloaded installer whose SHA-256 and size must match what the manifest announced. A local
 * TestHttpServer serves the manifest, its .minisig and the installer. TestWorld supplies scratch
 * directories and writes the Update/manifestUrl setting that SettingsStore reads. The signatures
 * come from the minisign command-line tool, run with a fixture secret key. UpdateChecker is tested
 * alone for version order, manifest refusal and verified starts, UpdateWorkflow chains offer,
 * accept, download and start through signals, and ReleaseCheck verifies releases already on disk.
 */
#include "base/platform.h"
#include "settings/settingsstore.h"
#include "testhttpserver.h"
#include "testworld.h"
#include "update/releasecheck.h"
#include "update/updatechecker.h"
#include "update/updatekeys.h"
#include "update/updatemanifest.h"
#include "update/updateworkflow.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {
// A program that leaves a mark beside itself when it runs.
const QByteArray script = "#!/bin/sh\necho started > \"$0.started\"\n";

// Lowercase hex digest as a QString; tests upper-case it to show that hashes are matched without
// regard to case.
QString sha256Of(const QByteArray &content)
{
    return QString::fromLatin1(
            QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

// Secret key whose public half is ostrel-test.pub; the tests that expect an announcement rely on
// the built-in key accepting signatures made with it.
const QString testKey = QStringLiteral(OSTREL_FIXTURES_DIR "/update-key/ostrel-test.key");

// The minisign signature of body by secretKey (empty: a key made here), made by minisign.
QByteArray signedBy(const QString &secretKey, const QByteArray &body, const QString &dir,
                    QString *why)
{
    // An empty secretKey makes a fresh key pair in dir, giving a well-formed signature from a key
    // that is not built in.
    QString key = secretKey;
    if (key.isEmpty()) {
        key = dir + "/other.key";
        QProcess make;
        make.start("minisign", {"-G", "-W", "-f", "-p", dir + "/other.pub", "-s", key});
        // After a 30 second wait or a non-zero exit, minisign's stderr goes into *why and an empty
        // result comes back, so the caller's QVERIFY2 can print the cause.
        if (!make.waitForFinished(30000) || make.exitCode() != 0) {
            *why = "minisign -G: " + QString::fromLocal8Bit(make.readAllStandardError());
            return {};
        }
    }
    // minisign signs files, so the body is written to dir/manifest.json and the signature lands
    // beside it as manifest.json.minisig, where publishersCheck reads or deletes it.
    const QString file = dir + "/manifest.json";
    QFile f(file);
    // A failed write returns empty without setting *why.
    if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size())
        return {};
    f.close();
    QProcess sign;
    // The trusted comment is fixed to "ostrel update"; publishersCheck expects it back, and the
    // "comment" case alters it.
    sign.start("minisign", {"-S", "-s", key, "-m", file, "-t", "ostrel update"});
    if (!sign.waitForFinished(30000) || sign.exitCode() != 0) {
        *why = "minisign -S: " + QString::fromLocal8Bit(sign.readAllStandardError());
        return {};
    }
    QFile signature(file + ".minisig");
    return signature.open(QIODevice::ReadOnly) ? signature.readAll() : QByteArray();
}

// Returns path only when every byte was written and an empty string otherwise, so callers can
// check the result with isEmpty().
QString writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QString();
    return path;
}
} // namespace

// Qt Test runs each private slot as a test; a slot named X_data supplies the rows that QFETCH
// reads in slot X.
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
    void signedReleaseRunsEndToEnd_data();
    void signedReleaseRunsEndToEnd();
    void publishersCheck_data();
    void publishersCheck();
    void longReadsAreGivenUpAtTheirLimit_data();
    void longReadsAreGivenUpAtTheirLimit();
    void downloadLongerThanSignedIsGivenUp();
    void publishersCheckReadsAsMuchAsTheDesks();
};

// The rows expect components to compare as numbers: "1.10" against "1.9" compares 10 with 9 and is
// newer, although as text it would sort first.
void TestUpdateChecker::isNewer_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");

    QTest::newRow("patch") << "1.0.1"
                           << "1.0.0" << true;
    QTest::newRow("numeric, not text") << "1.10"
                                       << "1.9" << true;
    QTest::newRow("numeric, not text, older") << "1.9"
                                              << "1.10" << false;
    QTest::newRow("equal") << "1.0.0"
                           << "1.0.0" << false;
    QTest::newRow("missing components are zero") << "1.0"
                                                 << "1.0.0" << false;
    QTest::newRow("extra component") << "1.0.0.1"
                                     << "1.0.0" << true;
    QTest::newRow("major") << "2"
                           << "1.99.99" << true;
    QTest::newRow("older") << "0.9.9"
                           << "1.0.0" << false;
    // Candidates that are not plain dotted numbers are never newer, even when "v2.0" would
    // otherwise beat 1.0.0.
    QTest::newRow("suffix") << "1.0.1-beta"
                            << "1.0.0" << false;
    QTest::newRow("prefix") << "v2.0"
                            << "1.0.0" << false;
    QTest::newRow("empty") << ""
                           << "1.0.0" << false;
    QTest::newRow("empty part") << "2..0"
                                << "1.0.0" << false;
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
    QTest::addColumn<QString>("signing"); // key, none, other key, truncated, comment, swapped
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QString>("log"); // the critical line, empty for none

    // The manifest carries this hash in capitals, yet the test expects the lowercase form back
    // from announcedSha256.
    const QByteArray hash = sha256Of("setup").toLatin1();
    const auto manifest = [&hash](const QByteArray &version) -> QByteArray {
        return "{\"version\": \"" + version
                + "\", \"url\": \"ostrel-setup.exe\", \"size\": 5, "
                  "\"sha256\": \""
                + hash.toUpper() + "\", \"info\": \"Исправлена печать слипов\"}";
    };
    const QByteArray current = UpdateChecker::currentVersion().toLatin1();
    const QByteArray newer = manifest(current + ".1");

    QTest::newRow("newer, signed") << 200 << newer << "key" << true << "";
    // A correctly signed but older manifest is not announced, so an old signed release served
    // again cannot bring a downgrade.
    QTest::newRow("older, signed: a replay") << 200 << manifest("0.0.1") << "key" << false << "";
    QTest::newRow("equal") << 200 << manifest(current) << "key" << false << "";
    QTest::newRow("unsigned") << 200 << newer << "none" << false
                              << "manifest refused: no signature";
    QTest::newRow("signed by another key")
            << 200 << newer << "other key" << false << "which is not built in";
    QTest::newRow("signature cut short")
            << 200 << newer << "truncated" << false << "not a minisign signature";
    QTest::newRow("trusted comment changed")
            << 200 << newer << "comment" << false << "the trusted comment was changed";
    QTest::newRow("another file's hash after signing")
            << 200 << newer << "swapped" << false << "the signature does not match the file";
    QTest::newRow("not json") << 200 << QByteArray("{\"version\": ") << "key" << false
                              << "manifest garbled";
    QTest::newRow("not an object")
            << 200 << QByteArray("[\"9.0\"]") << "key" << false << "manifest garbled";
    QTest::newRow("bad version") << 200 << manifest("9.x") << "key" << false << "manifest garbled";
    // These rows are signed with the test key, so their refusal comes from the content alone.
    QTest::newRow("no size") << 200
                             << QByteArray(
                                        "{\"version\": \"9.0\", \"url\": \"a.exe\", \"sha256\": \""
                                        + hash + "\"}")
                             << "key" << false << "manifest garbled";
    QTest::newRow("short hash") << 200
                                << QByteArray("{\"version\": \"9.0\", \"url\": \"a.exe\", "
                                              "\"size\": 5, \"sha256\": \"abc\"}")
                                << "key" << false << "manifest garbled";
    QTest::newRow("no url") << 200
                            << QByteArray("{\"version\": \"9.0\", \"size\": 5, \"sha256\": \""
                                          + hash + "\"}")
                            << "key" << false << "manifest garbled";
    // A 404 carries a body that would otherwise be announced; the status alone refuses it.
    QTest::newRow("unreachable") << 404 << newer << "key" << false << "manifest unreachable";
}

void TestUpdateChecker::manifest()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, signing);
    QFETCH(bool, announced);
    QFETCH(QString, log);
    if (UpdateKeys::builtIn().isEmpty())
        QSKIP("built without OSTREL_UPDATE_PUBLIC_KEY: every update is refused");
    TestWorld world;
    TestHttpServer server;
    QVERIFY(server.listen());
    // The resource is registered unsigned first and registered again after any change to its body.
    TestHttpServer::Resource resource;
    resource.status = status;
    resource.body = body;
    server.setResource("/update/manifest.json", resource);
    if (signing != "none") {
        QString why;
        QByteArray signature
                = signedBy(signing == "other key" ? QString() : testKey, body, world.root(), &why);
        QVERIFY2(!signature.isEmpty(), qPrintable(why));
        // Dropping the last 20 bytes leaves the file shorter than the minisign format requires.
        if (signing == "truncated")
            signature.chop(20);
        // The trusted comment is covered by minisign's second signature, so inserting "0.0.1 "
        // breaks that check while the file signature stays intact.
        if (signing == "comment")
            signature.replace("trusted comment: ", "trusted comment: 0.0.1 ");
        // The body is changed after signing, so the served manifest no longer matches its
        // signature; the capitals match how the manifest wrote the hash.
        if (signing == "swapped")
            resource.body.replace(sha256Of("setup").toUpper().toLatin1(),
                                  sha256Of("evil").toUpper().toLatin1());
        server.setResource("/update/manifest.json", resource);
        TestHttpServer::Resource sig;
        sig.body = signature;
        server.setResource("/update/manifest.json.minisig", sig);
    }
    // Written before the SettingsStore and checker are built, so the check goes to this server.
    world.writeSettings({{"Update/manifestUrl", server.url("/update/manifest.json").toString()}});

    SettingsStore settings;
    UpdateChecker checker(&settings);
    QSignalSpy spy(&checker, &UpdateChecker::sigNewVersion);
    // The escaped log line is matched as a literal substring; Qt Test also fails the test if an
    // ignored message never appears.
    if (!log.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QRegularExpression::escape(log)));
    checker.start();
    // Waits until the server has seen a request and the checker has finished, so the spy count
    // below is final.
    QTRY_VERIFY(!server.requests().isEmpty() && !checker.isChecking());

    QCOMPARE(spy.count(), announced ? 1 : 0);
    if (!announced) {
        QVERIFY(checker.announcedSha256().isEmpty());
        return;
    }
    const QString hash = sha256Of("setup");
    // The relative url "ostrel-setup.exe" comes back resolved against the manifest's URL, together
    // with the info, the lowercase hash and the size 5.
    QCOMPARE(spy.at(0),
             (QList<QVariant> {server.url("/update/ostrel-setup.exe").toString(),
                               "Исправлена печать слипов", hash, qint64(5)}));
    QCOMPARE(checker.announcedSha256(), hash);
}

// A size of -1 stands for the content's own length, filled in by the test before the call.
void TestUpdateChecker::startVerified_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expectedHash");
    QTest::addColumn<qint64>("size"); // -1: the content's own
    QTest::addColumn<int>("result");

    QTest::newRow("hash matches") << script << sha256Of(script) << qint64(-1)
                                  << int(UpdateChecker::StartResult::Started);
    QTest::newRow("hash in capitals") << script << sha256Of(script).toUpper() << qint64(-1)
                                      << int(UpdateChecker::StartResult::Started);
    QTest::newRow("hash differs") << script << sha256Of("another build") << qint64(-1)
                                  << int(UpdateChecker::StartResult::Rejected);
    QTest::newRow("nothing announced")
            << script << QString() << qint64(-1) << int(UpdateChecker::StartResult::Rejected);
    // The hash matches but the size is one byte more than the file, and the rows expect the size
    // alone to reject it.
    QTest::newRow("size differs from the signed one")
            << script << sha256Of(script) << qint64(script.size() + 1)
            << int(UpdateChecker::StartResult::Rejected);
    // This content passes both checks but has no interpreter line, so it cannot run as a program
    // and the expected result is NotStarted.
    const QByteArray notAProgram = "just text, no interpreter line\n";
    QTest::newRow("not a program") << notAProgram << sha256Of(notAProgram) << qint64(-1)
                                   << int(UpdateChecker::StartResult::NotStarted);
}

void TestUpdateChecker::startVerified()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expectedHash);
    QFETCH(qint64, size);
    QFETCH(int, result);
    TestWorld world;
    // The script writes its mark at "$0.started", which is path + ".started" here.
    const QString path = writeFile(world.temp() + "/ostrel-setup", content);
    if (size < 0)
        size = content.size();
    QVERIFY(!path.isEmpty());
    const QString mark = path + ".started";

    // Both kinds of rejection share one result, so the pattern accepts either log line.
    if (result == int(UpdateChecker::StartResult::Rejected))
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("SHA-256 mismatch|size mismatch"));
    if (result == int(UpdateChecker::StartResult::NotStarted))
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("cannot start"));
    QCOMPARE(int(UpdateChecker::startVerified(path, expectedHash, size)), result);

    if (result == int(UpdateChecker::StartResult::Started)) {
        // The started program runs on its own, so the mark is polled until it appears.
        QTRY_VERIFY(QFile::exists(mark));
        QVERIFY(QFile::exists(path));
    } else if (result == int(UpdateChecker::StartResult::Rejected)) {
        QVERIFY(!QFile::exists(path)); // deleted, so nothing can start it later
        QVERIFY(!QFile::exists(mark));
    } else {
        // For NotStarted the test checks only that nothing ran, and not whether the file remains.
        QVERIFY(!QFile::exists(mark));
    }
}

// The announcement's hash belongs to another file, so the download completes but the start is
// refused, the file is deleted and offers resume afterwards.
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
    emit workflow.checker()->sigNewVersion(url, "info", sha256Of("something else"), script.size());
    QCOMPARE(offered.count(), 1);
    // Accepting uses the same URL that was offered, which begins the download.
    workflow.accept(url);
    // Repeated while the accepted download runs: not offered again.
    emit workflow.checker()->sigNewVersion(url, "info", sha256Of("something else"), script.size());
    QCOMPARE(offered.count(), 1);
    QTRY_COMPARE(downloaded.count(), 1);
    const QString path = downloaded.at(0).at(0).toString();
    // The download lands in world.temp() under the URL's file name.
    QCOMPARE(path, world.temp() + "/ostrel-setup.sh");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("SHA-256 mismatch"));
    // The file is checked against the announced hash of "something else", so it is rejected,
    // deleted and never started.
    workflow.startDownloaded(path);
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(started.count(), 0);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(path + ".started"));

    // After a refused file the next announcement is offered again.
    emit workflow.checker()->sigNewVersion(url, "info", sha256Of(script), script.size());
    // A second offer shows that the refusal cleared the state that suppressed the repeated
    // announcement.
    QCOMPARE(offered.count(), 2);
}

// Both rows serve the same signed release and differ only in whether the checker holds a key.
void TestUpdateChecker::signedReleaseRunsEndToEnd_data()
{
    QTest::addColumn<bool>("keyBuiltIn");
    QTest::newRow("signed by the built-in key: offered, fetched, started") << true;
    QTest::newRow("a build without a key refuses the same release") << false;
}

void TestUpdateChecker::signedReleaseRunsEndToEnd()
{
    QFETCH(bool, keyBuiltIn);
    if (UpdateKeys::builtIn().isEmpty())
        QSKIP("built without OSTREL_UPDATE_PUBLIC_KEY: every update is refused");
    TestWorld world;
    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray current = UpdateChecker::currentVersion().toLatin1();
    // The manifest's relative url resolves against /updates/, the directory where the installer is
    // served.
    const QByteArray manifest = "{\"version\": \"" + current
            + ".1\", \"url\": \"ostrel-setup.sh\", "
              "\"size\": "
            + QByteArray::number(script.size()) + ", \"sha256\": \"" + sha256Of(script).toLatin1()
            + "\", \"info\": \"Проверка\"}";
    QString why;
    TestHttpServer::Resource resource;
    resource.body = manifest;
    server.setResource("/updates/manifest.json", resource);
    // One Resource value is reused for each path, and acceptRanges is set only after the manifest
    // and signature are registered, for the installer alone.
    resource.body = signedBy(testKey, manifest, world.root(), &why);
    QVERIFY2(!resource.body.isEmpty(), qPrintable(why));
    server.setResource("/updates/manifest.json.minisig", resource);
    resource.body = script;
    resource.acceptRanges = "bytes";
    server.setResource("/updates/ostrel-setup.sh", resource);
    world.writeSettings({{"Update/manifestUrl", server.url("/updates/manifest.json").toString()}});

    SettingsStore settings;
    UpdateWorkflow workflow(&settings);
    if (!keyBuiltIn)
        workflow.checker()->setKeys({}, "this build has no update key");
    QSignalSpy offered(&workflow, &UpdateWorkflow::offered);
    QSignalSpy downloaded(&workflow, &UpdateWorkflow::downloaded);
    QSignalSpy started(&workflow, &UpdateWorkflow::updateStarted);
    if (!keyBuiltIn)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("manifest refused.*no update key"));
    workflow.start();
    // Two requests cover the manifest and its signature, both fetched before the offer.
    QTRY_VERIFY(server.requests().size() >= 2 && !workflow.checker()->isChecking());
    if (!keyBuiltIn) {
        QCOMPARE(offered.count(), 0);
        return;
    }
    QCOMPARE(offered.count(), 1);
    // The first argument of offered is the installer URL, passed back to accept.
    workflow.accept(offered.at(0).at(0).toString());
    QTRY_COMPARE(downloaded.count(), 1);
    const QString path = downloaded.at(0).at(0).toString();
    workflow.startDownloaded(path);
    // updateStarted is counted right after the call, while the mark from the running script is
    // polled.
    QCOMPARE(started.count(), 1);
    QTRY_VERIFY(QFile::exists(path + ".started"));
}

// The error column is the expected prefix of result.error, and empty means the release passes.
void TestUpdateChecker::publishersCheck_data()
{
    QTest::addColumn<QString>("case_");
    QTest::addColumn<QString>("error"); // empty: good
    QTest::newRow("good, with its file") << "good"
                                         << "";
    QTest::newRow("the file is another") << "other file"
                                         << "file: ";
    QTest::newRow("no signature") << "unsigned"
                                  << "cannot read";
    QTest::newRow("another key") << "other key"
                                 << "signature: ";
    QTest::newRow("no size") << "no size"
                             << "manifest: size";
}

void TestUpdateChecker::publishersCheck()
{
    QFETCH(QString, case_);
    QFETCH(QString, error);
    TestWorld world;
    const QString dir = world.root();
    // The file name matches the manifest's url, which is how ReleaseCheck relates the two.
    const QString file = writeFile(dir + "/ostrel-9.0-setup.sh", script);
    QByteArray manifest = "{\"version\": \"9.0\", \"url\": \"ostrel-9.0-setup.sh\", \"size\": "
            + QByteArray::number(script.size()) + ", \"sha256\": \"" + sha256Of(script).toLatin1()
            + "\"}";
    if (case_ == "no size")
        manifest.replace(QByteArray(", \"size\": " + QByteArray::number(script.size())), "");
    QString why;
    const QByteArray signature
            = signedBy(case_ == "other key" ? QString() : testKey, manifest, dir, &why);
    QVERIFY2(!signature.isEmpty(), qPrintable(why));
    // Deleting the .minisig that signedBy left beside manifest.json makes the release unsigned.
    if (case_ == "unsigned")
        QVERIFY(QFile::remove(dir + "/manifest.json.minisig"));
    if (case_ == "other file")
        writeFile(file, "#!/bin/sh\necho another\n");
    QFile publicKey(OSTREL_FIXTURES_DIR "/update-key/ostrel-test.pub");
    QVERIFY(publicKey.open(QIODevice::ReadOnly));
    // Reads the public half of testKey; ReleaseCheck::run takes the manifest path, the installer
    // path and these keys.
    const QList<Minisign::Key> keys = Minisign::parseKeys(publicKey.readAll(), nullptr);
    const ReleaseCheck::Result result = ReleaseCheck::run(dir + "/manifest.json", file, keys);
    QVERIFY2(error.isEmpty() ? result.error.isEmpty() : result.error.startsWith(error),
             qPrintable(result.error));
    if (error.isEmpty()) {
        QCOMPARE(result.manifest.version, QStringLiteral("9.0"));
        QCOMPARE(result.manifest.size, qint64(script.size()));
        QCOMPARE(result.trustedComment, QStringLiteral("ostrel update"));
    }
}

// Each case either sends a body exactly one byte past its limit or repeats one round without end;
// the expected logs name 65536 and 4096 bytes.
void TestUpdateChecker::longReadsAreGivenUpAtTheirLimit_data()
{
    QTest::addColumn<QString>("what"); // "manifest" or "signature"
    QTest::addColumn<bool>("endless");
    QTest::addColumn<int>("size"); // of the body (of one round when endless)
    QTest::addColumn<QString>("log"); // empty: announced

    const int manifest = int(UpdateManifest::maxBytes);
    const int signature = int(UpdateManifest::signatureMaxBytes);
    QTest::newRow("a manifest without end")
            << "manifest" << true << 16 * 1024 << "manifest garbled: longer than 65536 bytes";
    QTest::newRow("a manifest one byte too long")
            << "manifest" << false << manifest + 1 << "manifest garbled: longer than 65536 bytes";
    // A manifest exactly at the limit is still read and announced.
    QTest::newRow("a manifest of the limit") << "manifest" << false << manifest << "";
    QTest::newRow("a signature without end")
            << "signature" << true << 1024 << "its signature is longer than 4096 bytes";
    QTest::newRow("a signature one byte too long")
            << "signature" << false << signature + 1 << "its signature is longer than 4096 bytes";
}

void TestUpdateChecker::longReadsAreGivenUpAtTheirLimit()
{
    QFETCH(QString, what);
    QFETCH(bool, endless);
    QFETCH(int, size);
    QFETCH(QString, log);
    if (UpdateKeys::builtIn().isEmpty())
        QSKIP("built without OSTREL_UPDATE_PUBLIC_KEY: every update is refused");
    TestWorld world;
    TestHttpServer server;
    QVERIFY(server.listen());
    // A manifest that a key signed, filled with blanks to the size asked for.
    const QByteArray current = UpdateChecker::currentVersion().toLatin1();
    QByteArray manifest = "{\"version\": \"" + current
            + ".1\", \"url\": \"ostrel-setup.sh\", \"size\": 5, \"sha256\": \""
            + sha256Of("setup").toLatin1() + "\"}";
    // Blanks after the closing brace keep the JSON valid, so only the length matters: size 65537
    // pads the manifest one byte past the limit.
    if (what == "manifest")
        manifest.append(QByteArray(size - manifest.size(), ' '));
    QString why;
    QByteArray signature = signedBy(testKey, manifest, world.root(), &why);
    QVERIFY2(!signature.isEmpty(), qPrintable(why));
    // The untrusted comment is no part of what is signed: a longer one spoils nothing else.
    if (what == "signature") {
        // Pads the untrusted comment so the whole signature file is size bytes long, for example
        // 4097 for one byte too long.
        const QByteArray longer = "untrusted comment: " + QByteArray(size - signature.size(), 'x');
        signature.replace("untrusted comment: ", longer);
    }
    TestHttpServer::Resource resource;
    resource.body = manifest;
    // Only the body under test is endless; the other is served normally.
    resource.endless = endless && what == "manifest";
    server.setResource("/update/manifest.json", resource);
    resource.body = signature;
    resource.endless = endless && what == "signature";
    server.setResource("/update/manifest.json.minisig", resource);
    world.writeSettings({{"Update/manifestUrl", server.url("/update/manifest.json").toString()}});

    SettingsStore settings;
    UpdateChecker checker(&settings);
    QSignalSpy announced(&checker, &UpdateChecker::sigNewVersion);
    // The most any reply of the check held, looked at whenever more came (the checker reads a
    // body only when it is whole): each is hooked when its request reaches the server, before
    // any of its body is sent.
    qint64 most = 0;
    // Counts the replies the checker opened, each marked with a "hooked" property so it is counted
    // once.
    int hooked = 0;
    // Runs on every request the server sees and hooks any reply of the checker that is not yet
    // marked.
    connect(&server, &TestHttpServer::requested, this, [&] {
        for (QNetworkReply *reply : checker.findChildren<QNetworkReply *>()) {
            if (reply->property("hooked").toBool())
                continue;
            reply->setProperty("hooked", true);
            ++hooked;
            const auto held = [&most, reply] { most = qMax(most, reply->bytesAvailable()); };
            connect(reply, &QNetworkReply::readyRead, this, held);
            // Still open when it is given up: what it held then counts too.
            connect(reply, &QNetworkReply::aboutToClose, this, held);
        }
    });
    if (!log.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QRegularExpression::escape(log)));
    checker.start();
    // The limit for the body under test, as used in the checks below.
    const qint64 limit = what == "manifest" ? UpdateManifest::maxBytes
                                            : UpdateManifest::signatureMaxBytes;
    // Without a limit a body without end is held whole; the wait ends well before that.
    QTRY_VERIFY_WITH_TIMEOUT(
            (server.requests().size() >= (what == "manifest" ? 1 : 2) && !checker.isChecking())
                    || most > 64 * limit,
            20000);
    // One byte past the limit is allowed, since the one-byte-too-long rows send exactly limit + 1.
    QVERIFY2(most <= limit + 1, qPrintable(QString::number(most)));
    QVERIFY(!checker.isChecking());
    // A refused manifest opens only one reply, so its signature is never requested; every other
    // case fetches both.
    QCOMPARE(hooked, what == "manifest" && !log.isEmpty() ? 1 : 2);
    // Only the case at the limit is announced; every other row has a log line.
    QCOMPARE(announced.count(), log.isEmpty() ? 1 : 0);
}

// The installer has no announced length and never ends, so it must be cut off at the signed size
// and not run.
void TestUpdateChecker::downloadLongerThanSignedIsGivenUp()
{
    TestWorld world;
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Resource file;
    file.body = script;
    // Announced with no length, and never ending.
    file.endless = true;
    server.setResource("/ostrel-setup.sh", file);
    const QString url = server.url("/ostrel-setup.sh").toString();

    SettingsStore settings;
    UpdateWorkflow workflow(&settings);
    QSignalSpy downloaded(&workflow, &UpdateWorkflow::downloaded);
    QSignalSpy failed(&workflow, &UpdateWorkflow::downloadFailed);
    emit workflow.checker()->sigNewVersion(url, "info", sha256Of(script), script.size());
    // The download is written to a .part file beside the final name until it completes.
    const QString part = world.temp() + "/ostrel-setup.sh.part";
    // Two critical lines are expected: one about passing the expected size, and one that starts
    // with "error".
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("passes the expected"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^error"));
    workflow.accept(url);
    // Gives up if the part file grows past 1 MiB, which would mean the signed size was not
    // enforced.
    QTRY_VERIFY_WITH_TIMEOUT(failed.count() + downloaded.count() > 0
                                     || QFileInfo(part).size() > 1024 * 1024,
                             20000);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(downloaded.count(), 0);
    // The part never holds more than the signed size, and the final file is never created.
    QVERIFY(QFileInfo(part).size() <= script.size());
    QVERIFY(!QFile::exists(world.temp() + "/ostrel-setup.sh"));
}

// The publisher's check applies the same manifest length limit as the desks, even to a manifest
// that is signed.
void TestUpdateChecker::publishersCheckReadsAsMuchAsTheDesks()
{
    // A release that every desk would refuse for its length is refused here too, signed or not.
    TestWorld world;
    const QString dir = world.root();
    QByteArray manifest = "{\"version\": \"9.0\", \"url\": \"a.sh\", \"size\": 5, \"sha256\": \""
            + sha256Of("setup").toLatin1() + "\"}";
    // Pads the manifest to maxBytes + 1, for example 65537 bytes, and signs it so the length alone
    // is at fault.
    manifest.append(QByteArray(int(UpdateManifest::maxBytes) + 1 - manifest.size(), ' '));
    QString why;
    QVERIFY2(!signedBy(testKey, manifest, dir, &why).isEmpty(), qPrintable(why));
    QFile publicKey(OSTREL_FIXTURES_DIR "/update-key/ostrel-test.pub");
    QVERIFY(publicKey.open(QIODevice::ReadOnly));
    const QList<Minisign::Key> keys = Minisign::parseKeys(publicKey.readAll(), nullptr);
    // No installer path is given; the length error is expected before any file check.
    const ReleaseCheck::Result result = ReleaseCheck::run(dir + "/manifest.json", QString(), keys);
    QVERIFY2(result.error.contains("is longer than the desks read: 65536 bytes at most"),
             qPrintable(result.error));
}

// Runs every private slot in order inside its own application; the moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestUpdateChecker)
#include "tst_updatechecker.moc"
