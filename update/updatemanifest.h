#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// A release's manifest, a small JSON object {"version", "url", "size", "sha256", "info"}: what
// its signature vouches for. Read the same way by the program and by the publisher's check.
class UpdateManifest
{
public:
    QString version;
    QUrl url; // relative addresses resolved against the manifest's own
    qint64 size = 0;
    QString sha256; // lower-case hex
    QString info;

    // The most a manifest and its signature may hold: anything longer is no release of ours, and
    // is given up as soon as it passes this much.
    static constexpr qint64 maxBytes = 64 * 1024;
    static constexpr qint64 signatureMaxBytes = 4 * 1024;

    // None, with why, when body is not such a manifest.
    static std::optional<UpdateManifest> parse(const QByteArray &body, const QUrl &manifestUrl,
                                               QString *why);
    // The signature's address: the manifest's, with ".minisig" added.
    static QUrl signatureUrl(const QUrl &manifestUrl);
    // Whether a file has the size and SHA-256 the manifest names; why not otherwise.
    bool matches(const QString &filePath, QString *why) const;
};
