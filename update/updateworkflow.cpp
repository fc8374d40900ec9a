#include "update/updateworkflow.h"

#include "update/downloadmanagerhttp.h"
#include "update/updatechecker.h"

#include <QDebug>
#include <QDir>
#include <QUrl>

UpdateWorkflow::UpdateWorkflow(SettingsStore *settings, QObject *parent)
    : QObject(parent)
    , m_checker(new UpdateChecker(settings, this))
    , m_downloader(new DownloadManagerHTTP(QString(), this))
{
    connect(m_checker, &UpdateChecker::sigNewVersion, this, &UpdateWorkflow::onAnnounced);
    connect(m_downloader, qOverload<QString>(&DownloadManagerHTTP::downloadComplete), this,
            &UpdateWorkflow::downloaded);
    connect(m_downloader, qOverload<QString, QString>(&DownloadManagerHTTP::downloadError), this,
            &UpdateWorkflow::onDownloadFailed);
    connect(m_downloader, &DownloadManagerHTTP::progress, this, &UpdateWorkflow::progress);
}

UpdateWorkflow::~UpdateWorkflow() = default;

void UpdateWorkflow::start()
{
    m_checker->start();
}

void UpdateWorkflow::onAnnounced(const QString &url, const QString &info, const QString &sha256,
                                 qint64 size)
{
    // The announcement comes again every few hours; one accepted download is enough.
    if (!m_filePath.isEmpty())
        return;
    m_sha256 = sha256;
    m_size = size;
    emit offered(url, info);
}

void UpdateWorkflow::accept(const QString &url)
{
    const QUrl address(url);
    m_filePath = QStringLiteral("%1/%2").arg(QDir::tempPath(), address.fileName());
    qDebug() << "File name update =" << m_filePath;
    // A body longer than the signed size is not the release: given up as soon as it passes.
    m_downloader->setSizeLimit(m_size);
    m_downloader->download(address, m_filePath, QString());
}

void UpdateWorkflow::onDownloadFailed()
{
    m_filePath.clear();
    emit downloadFailed();
}

void UpdateWorkflow::startDownloaded(const QString &filePath)
{
    // Downloaded code runs only when it is exactly the announced file.
    switch (UpdateChecker::startVerified(filePath, m_sha256, m_size)) {
    case UpdateChecker::StartResult::Started:
        emit updateStarted();
        break;
    case UpdateChecker::StartResult::Rejected:
        m_filePath.clear();
        emit rejected();
        break;
    case UpdateChecker::StartResult::NotStarted:
        break;
    }
}
