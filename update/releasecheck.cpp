/*
 * Runs the publisher's release check in the order a desk applies it. It reads the manifest and its
 * .minisig under the same size limits, verifies the signature against the given keys, parses the
 * manifest and, when a file path is given, compares that file. Each step stops at its first
 * failure, and result.error then carries a prefix naming the stage that failed.
 */
#include "update/releasecheck.h"

#include <QFile>

namespace {
// At most limit bytes of path, as every desk reads them.
QByteArray readAll(const QString &path, qint64 limit, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return {};
    }
    // Reading one byte past the limit tells an oversize file apart from one of exactly limit
    // bytes. The bytes still come back, but the error is now set, so run stops on it.
    const QByteArray bytes = f.read(limit + 1);
    if (bytes.size() > limit)
        *error = QStringLiteral("%1 is longer than the desks read: %2 bytes at most")
                         .arg(path)
                         .arg(limit);
    return bytes;
}
} // namespace

ReleaseCheck::Result ReleaseCheck::run(const QString &manifestPath, const QString &filePath,
                                       const QList<Minisign::Key> &keys)
{
    Result result;
    const QByteArray manifest = readAll(manifestPath, UpdateManifest::maxBytes, &result.error);
    if (!result.error.isEmpty())
        return result;
    const QByteArray signature = readAll(manifestPath + QStringLiteral(".minisig"),
                                         UpdateManifest::signatureMaxBytes, &result.error);
    if (!result.error.isEmpty())
        return result;
    const Minisign::Verdict verdict = Minisign::verify(manifest, signature, keys);
    if (!verdict.valid) {
        result.error = QStringLiteral("signature: %1").arg(verdict.error);
        return result;
    }
    result.trustedComment = verdict.trustedComment;
    // Relative addresses are read against where the manifest will be.
    QString why;
    const std::optional<UpdateManifest> parsed = UpdateManifest::parse(
            manifest, QUrl(QStringLiteral("https://update.server/updates/manifest.json")), &why);
    if (!parsed) {
        result.error = QStringLiteral("manifest: %1").arg(why);
        return result;
    }
    result.manifest = *parsed;
    // An empty filePath skips the file comparison, so a good result then vouches only for the
    // signed manifest.
    if (!filePath.isEmpty() && !parsed->matches(filePath, &why))
        result.error = QStringLiteral("file: %1").arg(why);
    return result;
}
