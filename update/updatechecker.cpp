/*
 * Fetches a manifest and then its detached signature over a short-lived network manager. It
 * verifies the signature with the trusted keys, parses the manifest and emits sigNewVersion when
 * that version is newer than the build's. checkNow starts the chain, and manifestFinished and
 * signatureFinished are its next steps. Each of them takes m_reply and clears it before starting
 * the next request or ending, so m_reply also serves as the busy flag. The manifest body waits in
 * m_manifest between the two fetches, and the static verifyFile and startVerified later hold a
 * downloaded file to the announced size and hash.
 */
#include "update/updatechecker.h"

#include "base/platform.h"
#include "base/texts.h"
#include "settings/settingsstore.h"
#include "update/minisign.h"
#include "update/updatekeys.h"
#include "update/updatemanifest.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QVector>
#include <QVersionNumber>

namespace {
constexpr int checkIntervalMs = 6 * 60 * 60 * 1000;
constexpr int manifestTimeoutMs = 30 * 1000;

// Dotted numeric version as its components; empty when it is not one.
QVector<quint64> versionParts(const QString &version)
{
    // Components of at most nine digits keep toULongLong from overflowing. For example, "1.10.2"
    // gives {1, 10, 2}, while "1.0-beta" or "" gives none.
    static const QRegularExpression re(QStringLiteral("^\\d{1,9}(\\.\\d{1,9})*$"));
    QVector<quint64> parts;
    if (!re.match(version).hasMatch())
        return parts;
    const QStringList items = version.split(QLatin1Char('.'));
    for (const QString &item : items)
        parts.append(item.toULongLong());
    return parts;
}
} // namespace

UpdateChecker::UpdateChecker(SettingsStore *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    m_timer.setInterval(checkIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &UpdateChecker::checkNow);
    m_keys = UpdateKeys::builtIn(&m_noKeys);
}

void UpdateChecker::setKeys(const QList<Minisign::Key> &keys, const QString &whyNone)
{
    m_keys = keys;
    m_noKeys = whyNone;
}

UpdateChecker::~UpdateChecker()
{
    // Disconnecting first keeps the finished signal that abort emits from reaching this object's
    // slots while it is being destroyed.
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
    }
}

void UpdateChecker::start()
{
    m_timer.start();
    checkNow();
}

bool UpdateChecker::isChecking() const
{
    return m_reply != nullptr;
}

QString UpdateChecker::announcedSha256() const
{
    return m_sha256;
}

QString UpdateChecker::currentVersion()
{
    return QStringLiteral(OSTREL_VERSION);
}

bool UpdateChecker::isNewer(const QString &candidate, const QString &current)
{
    // Only whole dotted numbers; QVersionNumber would read "1.0.1-beta" as 1.0.1.
    if (versionParts(candidate).isEmpty() || versionParts(current).isEmpty())
        return false;
    // Both are plain dotted numbers here, so fromString reads them whole. "1.10" against "1.9"
    // compares 10 with 9 and is newer; "1.0" against "1.0.0" compares equal and is not newer.
    return QVersionNumber::compare(QVersionNumber::fromString(candidate),
                                   QVersionNumber::fromString(current))
            > 0;
}

void UpdateChecker::checkNow()
{
    const QString address = m_settings ? m_settings->getManifestUrl().trimmed() : QString();
    if (address.isEmpty())
        return;
    // One check runs at a time: a timer tick during a running check is dropped, not queued.
    if (m_reply) {
        qDebug() << "void UpdateChecker::checkNow()"
                 << "a check is still running";
        return;
    }
    m_manifestUrl = QUrl(address);
    qDebug() << "void UpdateChecker::checkNow()" << m_manifestUrl.toString();
    // A manager only for the check: while one exists, Qt 5 looks at the network interfaces
    // every ten seconds, for hours between checks.
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    fetch(m_manifestUrl, UpdateManifest::maxBytes);
    // fetch has just set m_reply, so this slot is attached to this request only.
    connect(m_reply, &QNetworkReply::finished, this, &UpdateChecker::manifestFinished);
}

void UpdateChecker::fetch(const QUrl &url, qint64 limit)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(manifestTimeoutMs);
    // Reset for each request, so an earlier oversize reply cannot mark this one.
    m_tooLong = false;
    m_reply = m_manager->get(request);
    // Qt keeps no more of the body than one byte past the limit, and the reply ends as soon as
    // the body or its announced length passes it: an address that streams without end costs
    // this much memory, not all of it.
    m_reply->setReadBufferSize(limit + 1);
    QNetworkReply *reply = m_reply;
    // Comparing with m_reply ignores signals from a reply that is no longer current, and m_tooLong
    // makes the abort happen only once. downloadProgress reports -1 for an unknown total, which
    // passes the announced test; with limit 65536, 65537 received bytes abort the reply.
    const auto giveUpPast = [this, reply, limit](qint64 received, qint64 announced) {
        if ((received <= limit && announced <= limit) || reply != m_reply || m_tooLong)
            return;
        m_tooLong = true;
        reply->abort();
    };
    // Progress is told at most every 100 ms, the body held at once.
    connect(reply, &QNetworkReply::readyRead, this,
            [reply, giveUpPast] { giveUpPast(reply->bytesAvailable(), -1); });
    connect(reply, &QNetworkReply::downloadProgress, this, giveUpPast);
}

void UpdateChecker::manifestFinished()
{
    // m_reply is cleared first so that isChecking turns false and the next fetch can take its
    // place. The reply is deleted later because it is still the sender of the running signal.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    const char *const where = "void UpdateChecker::manifestFinished()";

    // Checked before the error, because the abort that set m_tooLong also leaves the reply with an
    // error.
    if (m_tooLong) {
        qCritical() << where << "manifest garbled: longer than" << UpdateManifest::maxBytes
                    << "bytes" << m_manifestUrl.toString();
        dropManager();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCritical() << where << "manifest unreachable" << m_manifestUrl.toString()
                    << reply->errorString();
        dropManager();
        return;
    }
    // Reading one byte more than allowed tells an oversize body apart from one of exactly
    // maxBytes.
    m_manifest = reply->read(UpdateManifest::maxBytes + 1);
    if (m_manifest.size() > UpdateManifest::maxBytes) {
        qCritical() << where << "manifest garbled"
                    << "too large";
        dropManager();
        return;
    }
    // The manifest counts only with its signature, beside it under the same name.
    fetch(UpdateManifest::signatureUrl(m_manifestUrl), UpdateManifest::signatureMaxBytes);
    // The manager stays alive for this second request; signatureFinished drops it on every path.
    connect(m_reply, &QNetworkReply::finished, this, &UpdateChecker::signatureFinished);
}

void UpdateChecker::dropManager()
{
    // Deleted later because a reply of this manager may still be delivering its signal. The next
    // checkNow creates a fresh manager.
    m_manager->deleteLater();
    m_manager = nullptr;
}

void UpdateChecker::signatureFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    // Dropped before any outcome is judged, so none of the returns below leaves the manager
    // behind.
    dropManager();
    const char *const where = "void UpdateChecker::manifestFinished()";
    if (m_tooLong) {
        qCritical() << where << "manifest refused: its signature is longer than"
                    << UpdateManifest::signatureMaxBytes << "bytes" << reply->url().toString();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCritical() << where << "manifest refused: no signature" << reply->url().toString()
                    << reply->errorString();
        return;
    }
    const Minisign::Verdict verdict = Minisign::verify(
            m_manifest, reply->read(UpdateManifest::signatureMaxBytes), m_keys);
    if (!verdict.valid) {
        // With no keys, the build's reason from UpdateKeys is logged instead of the error from
        // verify.
        qCritical() << where
                    << "manifest refused:" << (m_keys.isEmpty() ? m_noKeys : verdict.error);
        return;
    }
    take(m_manifest);
}

void UpdateChecker::take(const QByteArray &body)
{
    const char *const where = "void UpdateChecker::manifestFinished()";
    QString why;
    // The manifest's address resolves a relative update address, for example a bare file name
    // placed beside the manifest.
    const std::optional<UpdateManifest> manifest = UpdateManifest::parse(body, m_manifestUrl, &why);
    if (!manifest) {
        qCritical() << where << "manifest garbled" << why;
        return;
    }
    // An older signed manifest sent again must not take a desk back.
    if (!isNewer(manifest->version, currentVersion())) {
        qDebug() << where << "no new version" << manifest->version << currentVersion();
        return;
    }
    qDebug() << where << "new version" << manifest->version << manifest->url.toString();
    // Kept so that announcedSha256 reports this announcement's hash; a later manifest that is not
    // newer leaves it unchanged.
    m_sha256 = manifest->sha256;
    emit sigNewVersion(manifest->url.toString(), manifest->info, manifest->sha256, manifest->size);
}

bool UpdateChecker::verifyFile(const QString &filePath, const QString &sha256, qint64 size)
{
    const char *const where = "static bool UpdateChecker::verifyFile(QString, QString)";
    QByteArray actual;
    QFile file(filePath);
    // The size is compared before any hashing, so a file of the wrong length is never read.
    if (file.size() != size) {
        qCritical() << where << "size mismatch" << filePath << file.size() << size;
    } else if (file.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // addData reads the whole open file; a failed read leaves actual empty.
        if (hash.addData(&file))
            actual = hash.result().toHex();
    }
    if (actual.isEmpty()) {
        // A size mismatch was already logged above, so only an unreadable file of the right size
        // is logged here.
        if (file.size() == size)
            qCritical() << where << "cannot read" << filePath << file.errorString();
    } else if (!sha256.isEmpty() && actual == sha256.toLower().toLatin1()) {
        qDebug() << where << "SHA-256 matches" << filePath;
        return true;
    } else {
        qCritical() << where << "SHA-256 mismatch" << filePath << QString::fromLatin1(actual)
                    << sha256;
    }
    // Closed so that the file is not held open while it is removed.
    file.close();
    // Code that cannot be vouched for must not stay where it could be started.
    QFile::remove(filePath);
    return false;
}

UpdateChecker::StartResult UpdateChecker::startVerified(const QString &filePath,
                                                        const QString &sha256, qint64 size)
{
    if (!verifyFile(filePath, sha256, size))
        return StartResult::Rejected;
    // NotStarted leaves the verified file in place.
    return Platform::startUpdate(filePath) ? StartResult::Started : StartResult::NotStarted;
}

QString UpdateChecker::messageTitle()
{
    return Texts::updateTitle();
}

QString UpdateChecker::mismatchText()
{
    return Texts::updateMismatch();
}

QString UpdateChecker::downloadFailedText()
{
    return Texts::updateDownloadFailed();
}
