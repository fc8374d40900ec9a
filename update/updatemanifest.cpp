/*
 * Parses a release manifest and checks a local file against it. parse builds an UpdateManifest
 * only when every field passes, reporting the first bad field through why. signatureUrl derives
 * the signature's address, and matches checks a file's size before its SHA-256 against the parsed
 * values.
 */
#include "update/updatemanifest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {
// 4 GiB, the largest size a manifest may announce, held as a double because JSON numbers arrive as
// doubles.
constexpr double maxUpdateBytes = 4.0 * 1024 * 1024 * 1024;
} // namespace

std::optional<UpdateManifest> UpdateManifest::parse(const QByteArray &body, const QUrl &manifestUrl,
                                                    QString *why)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (!doc.isObject()) {
        *why = parseError.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                            : parseError.errorString();
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    UpdateManifest m;
    m.version = o.value(QStringLiteral("version")).toString();
    // Lowered here so that the hex check and the comparison in matches with toHex output need no
    // case handling.
    m.sha256 = o.value(QStringLiteral("sha256")).toString().toLower();
    const QJsonValue info = o.value(QStringLiteral("info"));
    const QJsonValue size = o.value(QStringLiteral("size"));
    const QString address = o.value(QStringLiteral("url")).toString().trimmed();
    // An absent or blank url stays an invalid QUrl and fails the url check. "files/app.exe"
    // against ".../updates/manifest.json" resolves to ".../updates/files/app.exe".
    m.url = address.isEmpty() ? QUrl() : manifestUrl.resolved(QUrl(address));
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,9}(\\.\\d{1,9})*$"));
    static const QRegularExpression hexHash(QStringLiteral("^[0-9a-f]{64}$"));
    const double bytes = size.toDouble(-1);
    // The checks run in order and why names the first failure. The comparison with
    // double(qint64(bytes)) rejects fractions, since 1.5 truncates to 1. why must not be null,
    // because success clears it too.
    if (!dotted.match(m.version).hasMatch())
        *why = QStringLiteral("version %1").arg(m.version);
    else if (!m.url.isValid() || m.url.fileName().isEmpty()
             || (m.url.scheme() != QLatin1String("http")
                 && m.url.scheme() != QLatin1String("https")))
        *why = QStringLiteral("url %1").arg(m.url.toString());
    else if (!hexHash.match(m.sha256).hasMatch())
        *why = QStringLiteral("sha256 %1").arg(m.sha256);
    else if (!size.isDouble() || bytes < 1 || bytes > maxUpdateBytes
             || bytes != double(qint64(bytes)))
        *why = QStringLiteral("size");
    else if (!info.isUndefined() && !info.isString())
        *why = QStringLiteral("info");
    else
        why->clear();
    if (!why->isEmpty())
        return std::nullopt;
    m.size = qint64(bytes);
    m.info = info.toString();
    return m;
}

QUrl UpdateManifest::signatureUrl(const QUrl &manifestUrl)
{
    QUrl signature = manifestUrl;
    // Only the path changes, so any query or fragment is kept; /updates/manifest.json becomes
    // /updates/manifest.json.minisig.
    signature.setPath(signature.path() + QStringLiteral(".minisig"));
    return signature;
}

bool UpdateManifest::matches(const QString &filePath, QString *why) const
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString());
        return false;
    }
    if (file.size() != size) {
        *why = QStringLiteral("%1 has %2 bytes, the manifest says %3")
                       .arg(filePath)
                       .arg(file.size())
                       .arg(size);
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    // toHex gives lower-case hex and parse lowered sha256, so plain string equality is enough.
    if (QString::fromLatin1(hash.result().toHex()) != sha256) {
        *why = QStringLiteral("the SHA-256 of %1 is not the manifest's").arg(filePath);
        return false;
    }
    return true;
}
