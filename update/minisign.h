#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Detached signatures in the format of the minisign tool: Ed25519 over the message itself
// ("Ed", the legacy form) or over its BLAKE2b-512 hash ("ED", the default), and a second
// signature over the first and the trusted comment, so that the comment cannot be changed
// either. Checked with libsodium against public keys the caller trusts.
class Minisign
{
public:
    struct Key
    {
        QByteArray id; // 8 bytes, as the files carry it
        QByteArray publicKey; // 32 bytes
    };

    struct Verdict
    {
        bool valid = false;
        QString error; // why not, for the log
        QString trustedComment;
    };

    // The keys of minisign public key files (one or more, one after another): each a base64
    // line, with "untrusted comment:" lines and empty lines between them. None, with error set,
    // when a key line is malformed.
    static QList<Key> parseKeys(const QByteArray &text, QString *error);
    static Verdict verify(const QByteArray &message, const QByteArray &signatureFile,
                          const QList<Key> &keys);
    // The key's id as minisign prints it (16 hex digits).
    static QString idText(const QByteArray &id);
};
