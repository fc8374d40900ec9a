// Signatures made by the minisign tool itself, checked the way the program checks an update's
// manifest: both of its forms, and every way a signature can fail.

#include "testworld.h"
#include "update/minisign.h"
#include "update/updatekeys.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {
// The fixture folder is the build-time OSTREL_FIXTURES_DIR joined by literal concatenation; it
// holds the test key pair, ostrel-test.key (secret) and ostrel-test.pub.
const QString testKeyDir = QStringLiteral(OSTREL_FIXTURES_DIR "/update-key");

// An unreadable file gives an empty array instead of failing here, so a missing fixture shows up
// later as a parse or comparison failure.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the file opened and every byte went out; a short write counts as failure.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs minisign; its output on failure.
QString minisign(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("minisign"), arguments);
    // waitForFinished also returns false when the program never started, so a missing minisign
    // lands here and errorString() says why; success is the empty string, which callers test with
    // isEmpty().
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("minisign %1: %2%3")
                .arg(arguments.join(' '), QString::fromLocal8Bit(p.readAllStandardError()),
                     p.errorString());
    return QString();
}
} // namespace

class TestMinisign : public QObject
{
    Q_OBJECT
private slots:
    void verifies_data();
    void verifies();
    void buildCarriesTheTestKey();
    void malformedKeysAreRefused();
};

void TestMinisign::verifies_data()
{
    // legacy adds minisign's -l flag, which signs the file itself instead of its prehash.
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<QString>("spoil"); // what happens to the files after signing
    QTest::addColumn<bool>("otherKey"); // signed by a key made here
    QTest::addColumn<bool>("bothKeys"); // the other key trusted beside the test key
    // The expected error is checked with contains(), and every string contains the empty string,
    // so a valid row passes that check whatever the verdict's error holds.
    QTest::addColumn<QString>("error"); // empty: valid

    QTest::newRow("prehashed") << false << "" << false << false << "";
    QTest::newRow("legacy") << true << "" << false << false << "";
    QTest::newRow("file changed") << false << "file" << false << false
                                  << "the signature does not match the file";
    QTest::newRow("file changed, legacy")
            << true << "file" << false << false << "the signature does not match the file";
    QTest::newRow("trusted comment changed")
            << false << "comment" << false << false << "the trusted comment was changed";
    QTest::newRow("signature cut short")
            << false << "truncate" << false << false << "not a minisign signature";
    QTest::newRow("signature bytes changed")
            << false << "flip" << false << false << "the signature does not match the file";
    // Only the freshly made key signs here, and only the fixture key is trusted, so the
    // signature's key id matches nothing.
    QTest::newRow("another key") << false << "" << true << false << "which is not built in";
    QTest::newRow("another key, both trusted (rotation)") << false << "" << true << true << "";
    // The keys still parse in this row; they are cleared after the count check, so verify() gets
    // an empty list.
    QTest::newRow("no key at all")
            << false << "nokeys" << false << false << "no public key is built in";
}

void TestMinisign::verifies()
{
    QFETCH(bool, legacy);
    QFETCH(QString, spoil);
    QFETCH(bool, otherKey);
    QFETCH(bool, bothKeys);
    QFETCH(QString, error);
    TestWorld world;
    const QString dir = world.root();
    const QString file = dir + "/manifest.json";
    const QByteArray manifest = R"({"version": "1.2.0", "url": "ostrel-1.2.0.exe"})";
    QVERIFY(write(file, manifest));

    QString secret = testKeyDir + "/ostrel-test.key";
    QByteArray trusted = readAll(testKeyDir + "/ostrel-test.pub");
    // -G makes a new pair inside the test world, -f lets it overwrite, and -W leaves the secret
    // key without a password so the later -S needs no prompt.
    if (otherKey) {
        const QString made
                = minisign({"-G", "-W", "-f", "-p", dir + "/other.pub", "-s", dir + "/other.key"});
        QVERIFY2(made.isEmpty(), qPrintable(made));
        secret = dir + "/other.key";
        if (bothKeys)
            trusted += readAll(dir + "/other.pub");
    }
    // -t sets the trusted comment that verify() must hand back; minisign writes the signature next
    // to the file as manifest.json.minisig, which is read back below.
    QStringList sign = {"-S", "-s", secret, "-m", file, "-t", "ostrel 1.2.0"};
    if (legacy)
        sign << "-l";
    const QString signedNow = minisign(sign);
    QVERIFY2(signedNow.isEmpty(), qPrintable(signedNow));
    QByteArray signature = readAll(file + ".minisig");
    QVERIFY(signature.contains("trusted comment: ostrel 1.2.0"));

    // Only this in-memory copy is spoiled, never the file on disk, so "file" rows check verify()
    // against changed bytes, not minisign itself.
    QByteArray message = manifest;
    if (spoil == "file")
        message.replace("1.2.0", "1.2.1");
    if (spoil == "comment")
        signature.replace("trusted comment: ostrel 1.2.0", "trusted comment: ostrel 9.9.9");
    // Cutting the last 30 bytes breaks the signature's layout, so parsing fails before any
    // cryptographic check.
    if (spoil == "truncate")
        signature.chop(30);
    if (spoil == "flip") {
        // The first signature's last base64 digit but one changed: still valid base64.
        const QList<QByteArray> lines = signature.split('\n');
        QByteArray line = lines.at(1);
        // Swapping between 'A' and 'B' always changes the character, whatever it was.
        line[line.size() - 3] = line.at(line.size() - 3) == 'A' ? 'B' : 'A';
        // replace() finds the original line by its text and puts the altered copy in its place.
        signature.replace(lines.at(1), line);
    }
    QString keyError;
    QList<Minisign::Key> keys = Minisign::parseKeys(trusted, &keyError);
    QVERIFY2(!keys.isEmpty(), qPrintable(keyError));
    QCOMPARE(keys.size(), bothKeys ? 2 : 1);
    if (spoil == "nokeys")
        keys.clear();

    const Minisign::Verdict verdict = Minisign::verify(message, signature, keys);
    QCOMPARE(verdict.valid, error.isEmpty());
    QVERIFY2(verdict.error.contains(error), qPrintable(verdict.error));
    if (verdict.valid)
        QCOMPARE(verdict.trustedComment, QStringLiteral("ostrel 1.2.0"));
}

// Skips rather than fails when the build carries no key, then checks the built-in key against the
// fixture public key byte for byte.
void TestMinisign::buildCarriesTheTestKey()
{
    // The tests' build names the repository's test key; a build without one has none.
    QString error;
    const QList<Minisign::Key> builtIn = UpdateKeys::builtIn(&error);
    if (builtIn.isEmpty())
        QSKIP(qPrintable("built without OSTREL_UPDATE_PUBLIC_KEY: " + error));
    const QList<Minisign::Key> fixture
            = Minisign::parseKeys(readAll(testKeyDir + "/ostrel-test.pub"), nullptr);
    QCOMPARE(builtIn.size(), 1);
    QCOMPARE(builtIn.at(0).id, fixture.at(0).id);
    QCOMPARE(builtIn.at(0).publicKey, fixture.at(0).publicKey);
    // The test expects idText() to equal the last word of the .pub file's first line, left-padded
    // with '0' to 16 characters; a last word of "ABC" would have to match "0000000000000ABC".
    QCOMPARE(Minisign::idText(builtIn.at(0).id),
             QString::fromLatin1(readAll(testKeyDir + "/ostrel-test.pub"))
                     .section('\n', 0, 0)
                     .section(' ', -1)
                     .rightJustified(16, '0'));
}

void TestMinisign::malformedKeysAreRefused()
{
    QString error;
    // Text that is not base64 must yield no keys and an error beginning with the fixed prefix.
    QVERIFY(Minisign::parseKeys("untrusted comment: x\nnot base64 at all!\n", &error).isEmpty());
    QVERIFY(error.startsWith("not a minisign public key"));
    // A signature's line where a key should be: the wrong size.
    QVERIFY(Minisign::parseKeys(readAll(testKeyDir + "/ostrel-test.key"), &error).isEmpty());
}

// Runs without a GUI application object, because no widget is used.
QTEST_GUILESS_MAIN(TestMinisign)
#include "tst_minisign.moc"
