#include "update/updatechecker.h"

#include "base/platform.h"
#include "settings/settingsstore.h"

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

namespace {
constexpr int checkIntervalMs = 6 * 60 * 60 * 1000;
constexpr int manifestTimeoutMs = 30 * 1000;
constexpr int manifestMaxBytes = 64 * 1024;

// Dotted numeric version as its components; empty when it is not one.
QVector<quint64> versionParts(const QString &version)
{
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
}

UpdateChecker::~UpdateChecker()
{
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
    QVector<quint64> a = versionParts(candidate);
    QVector<quint64> b = versionParts(current);
    if (a.isEmpty() || b.isEmpty())
        return false;
    const int n = qMax(a.size(), b.size());
    a.resize(n);
    b.resize(n);
    for (int i = 0; i < n; ++i) {
        if (a.at(i) != b.at(i))
            return a.at(i) > b.at(i);
    }
    return false;
}

void UpdateChecker::checkNow()
{
    const QString address = m_settings ? m_settings->getManifestUrl().trimmed() : QString();
    if (address.isEmpty())
        return;
    if (m_reply) {
        qDebug() << "void UpdateChecker::checkNow()"
                 << "a check is still running";
        return;
    }
    m_manifestUrl = QUrl(address);
    qDebug() << "void UpdateChecker::checkNow()" << m_manifestUrl.toString();
    QNetworkRequest request(m_manifestUrl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(manifestTimeoutMs);
    // A manager only for the check: while one exists, Qt 5 looks at the network interfaces
    // every ten seconds, for hours between checks.
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateChecker::manifestFinished);
}

void UpdateChecker::manifestFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    m_manager->deleteLater();
    m_manager = nullptr;
    const char *const where = "void UpdateChecker::manifestFinished()";

    if (reply->error() != QNetworkReply::NoError) {
        qCritical() << where << "manifest unreachable" << m_manifestUrl.toString()
                    << reply->errorString();
        return;
    }
    const QByteArray body = reply->read(manifestMaxBytes + 1);
    if (body.size() > manifestMaxBytes) {
        qCritical() << where << "manifest garbled"
                    << "too large";
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (!doc.isObject()) {
        qCritical() << where << "manifest garbled" << parseError.errorString();
        return;
    }
    const QJsonObject manifest = doc.object();
    const QString version = manifest.value(QStringLiteral("version")).toString();
    const QString sha256 = manifest.value(QStringLiteral("sha256")).toString().toLower();
    const QJsonValue infoValue = manifest.value(QStringLiteral("info"));
    const QString address = manifest.value(QStringLiteral("url")).toString().trimmed();
    // A relative address is taken from the manifest's own location.
    const QUrl url = address.isEmpty() ? QUrl() : m_manifestUrl.resolved(QUrl(address));
    static const QRegularExpression hexHash(QStringLiteral("^[0-9a-f]{64}$"));

    if (versionParts(version).isEmpty()) {
        qCritical() << where << "manifest garbled"
                    << "version" << version;
        return;
    }
    if (!url.isValid() || url.fileName().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        qCritical() << where << "manifest garbled"
                    << "url" << url.toString();
        return;
    }
    if (!hexHash.match(sha256).hasMatch()) {
        qCritical() << where << "manifest garbled"
                    << "sha256" << sha256;
        return;
    }
    if (!infoValue.isUndefined() && !infoValue.isString()) {
        qCritical() << where << "manifest garbled"
                    << "info";
        return;
    }

    if (!isNewer(version, currentVersion())) {
        qDebug() << where << "no new version" << version << currentVersion();
        return;
    }
    qDebug() << where << "new version" << version << url.toString();
    m_sha256 = sha256;
    emit sigNewVersion(url.toString(), infoValue.toString(), sha256);
}

bool UpdateChecker::verifyFile(const QString &filePath, const QString &sha256)
{
    const char *const where = "static bool UpdateChecker::verifyFile(QString, QString)";
    QByteArray actual;
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (hash.addData(&file))
            actual = hash.result().toHex();
    }
    if (actual.isEmpty()) {
        qCritical() << where << "cannot read" << filePath << file.errorString();
    } else if (!sha256.isEmpty() && actual == sha256.toLower().toLatin1()) {
        qDebug() << where << "SHA-256 matches" << filePath;
        return true;
    } else {
        qCritical() << where << "SHA-256 mismatch" << filePath << QString::fromLatin1(actual)
                    << sha256;
    }
    file.close();
    // Code that cannot be vouched for must not stay where it could be started.
    QFile::remove(filePath);
    return false;
}

UpdateChecker::StartResult UpdateChecker::startVerified(const QString &filePath,
                                                        const QString &sha256)
{
    if (!verifyFile(filePath, sha256))
        return StartResult::Rejected;
    return Platform::startUpdate(filePath) ? StartResult::Started : StartResult::NotStarted;
}

QString UpdateChecker::messageTitle()
{
    return QStringLiteral("Обновление программы");
}

QString UpdateChecker::mismatchText()
{
    return QStringLiteral("Загруженное обновление повреждено: его контрольная сумма не "
                          "совпадает с объявленной. Файл удалён, обновление не запущено.");
}

QString UpdateChecker::downloadFailedText()
{
    return QStringLiteral("Не удалось загрузить обновление программы. Программа продолжит "
                          "работу в текущей версии.");
}
