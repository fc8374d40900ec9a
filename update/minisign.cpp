/*
 * Checks minisign signatures with libsodium's Ed25519. Public keys and signatures are base64 lines
 * that hold a two-byte algorithm tag, an eight-byte key id and then the key or signature. verify
 * finds the key by its id and checks the signature over the file itself (tag "Ed") or over its
 * BLAKE2b hash (tag "ED"). It then checks the global signature over the signature and the trusted
 * comment, which is what lets that comment be trusted.
 */
#include "update/minisign.h"

#include <QList>

#include <sodium.h>

namespace {
// The algorithm tag, the key id, then the key itself; signatureBytes has the same layout with the
// signature in place of the key.
constexpr int keyBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;
constexpr int signatureBytes = 2 + 8 + crypto_sign_BYTES;
const QByteArray trustedPrefix = QByteArrayLiteral("trusted comment: ");

bool sodiumReady()
{
    // sodium_init runs once, on first use, and its outcome is remembered for every later call.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The lines of a file without their line ends and without empty ones.
QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank lines are dropped, so a signature file counts four lines whether or not it ends
        // with extra line ends.
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    return lines;
}

bool decode(const QByteArray &base64, int size, QByteArray *bytes)
{
    const QByteArray::FromBase64Result r = QByteArray::fromBase64Encoding(
            base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // The decoded length must match exactly, so a truncated or padded line is refused rather than
    // read short.
    if (!r || r.decoded.size() != size)
        return false;
    *bytes = r.decoded;
    return true;
}

bool verifyDetached(const QByteArray &signature, const QByteArray &message, const QByteArray &key)
{
    return crypto_sign_verify_detached(
                   reinterpret_cast<const unsigned char *>(signature.constData()),
                   reinterpret_cast<const unsigned char *>(message.constData()),
                   quint64(message.size()),
                   reinterpret_cast<const unsigned char *>(key.constData()))
            == 0;
}
} // namespace

QString Minisign::idText(const QByteArray &id)
{
    // minisign prints the id as a little-endian number.
    QByteArray reversed;
    // The id bytes 01 02 03 04 05 06 07 08 print as "0807060504030201".
    for (int i = id.size() - 1; i >= 0; --i)
        reversed += id.at(i);
    return QString::fromLatin1(reversed.toHex().toUpper());
}

QList<Minisign::Key> Minisign::parseKeys(const QByteArray &text, QString *error)
{
    QList<Key> keys;
    for (const QByteArray &line : linesOf(text)) {
        if (line.startsWith("untrusted comment:"))
            continue;
        QByteArray bytes;
        // One bad line fails the whole text, so the result is either every key or none.
        if (!decode(line, keyBytes, &bytes) || !bytes.startsWith("Ed")) {
            if (error)
                *error = QStringLiteral("not a minisign public key: %1")
                                 .arg(QString::fromLatin1(line.left(60)));
            return {};
        }
        // Past the two-byte tag, bytes 2 to 9 are the id and the rest is the public key.
        keys << Key {bytes.mid(2, 8), bytes.mid(10)};
    }
    return keys;
}

Minisign::Verdict Minisign::verify(const QByteArray &message, const QByteArray &signatureFile,
                                   const QList<Key> &keys)
{
    Verdict verdict;
    if (keys.isEmpty()) {
        verdict.error = QStringLiteral("no public key is built in");
        return verdict;
    }
    if (!sodiumReady()) {
        verdict.error = QStringLiteral("libsodium cannot start");
        return verdict;
    }
    // untrusted comment, signature, trusted comment, global signature
    const QList<QByteArray> lines = linesOf(signatureFile);
    QByteArray signature;
    QByteArray global;
    if (lines.size() != 4 || !lines.at(0).startsWith("untrusted comment:")
        || !decode(lines.at(1), signatureBytes, &signature)
        || !lines.at(2).startsWith(trustedPrefix)
        || !decode(lines.at(3), crypto_sign_BYTES, &global)) {
        verdict.error = QStringLiteral("not a minisign signature");
        return verdict;
    }
    const QByteArray algorithm = signature.left(2);
    const QByteArray id = signature.mid(2, 8);
    const QByteArray sig = signature.mid(10);
    const Key *key = nullptr;
    // With two keys of the same id, the last one listed is used.
    for (const Key &k : keys) {
        if (k.id == id)
            key = &k;
    }
    if (!key) {
        verdict.error = QStringLiteral("signed by key %1, which is not built in").arg(idText(id));
        return verdict;
    }
    QByteArray signedBytes = message;
    if (algorithm == "ED") {
        // The prehashed form signs the 64-byte BLAKE2b hash of the file, computed without a key.
        signedBytes.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(reinterpret_cast<unsigned char *>(signedBytes.data()),
                           crypto_generichash_BYTES_MAX,
                           reinterpret_cast<const unsigned char *>(message.constData()),
                           quint64(message.size()), nullptr, 0);
    } else if (algorithm != "Ed") {
        verdict.error = QStringLiteral("unknown signature algorithm");
        return verdict;
    }
    if (!verifyDetached(sig, signedBytes, key->publicKey)) {
        verdict.error = QStringLiteral("the signature does not match the file");
        return verdict;
    }
    // The comment is taken as it stands after the prefix, without its line end, since the global
    // signature covers the signature followed by exactly these bytes.
    const QByteArray comment = lines.at(2).mid(trustedPrefix.size());
    if (!verifyDetached(global, sig + comment, key->publicKey)) {
        verdict.error = QStringLiteral("the trusted comment was changed");
        return verdict;
    }
    verdict.valid = true;
    verdict.trustedComment = QString::fromUtf8(comment);
    return verdict;
}
