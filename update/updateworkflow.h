#pragma once

#include <QObject>
#include <QString>

class DownloadManagerHTTP;
class SettingsStore;
class UpdateChecker;

// The road of an update, without any window: an announcement is offered once, an accepted one
// is downloaded, checked against the signed size and SHA-256 and started. The window asks the
// cashier and shows what the signals tell.
class UpdateWorkflow : public QObject
{
    Q_OBJECT
public:
    explicit UpdateWorkflow(SettingsStore *settings, QObject *parent = nullptr);
    ~UpdateWorkflow() override;

    // Checks now and then every few hours.
    void start();
    UpdateChecker *checker() const { return m_checker; }
    DownloadManagerHTTP *downloader() const { return m_downloader; }

public slots:
    // The cashier accepted the offered version: download it into the temporary folder.
    void accept(const QString &url);
    // Checks the downloaded file and starts it.
    void startDownloaded(const QString &filePath);

signals:
    // A newer version the cashier has not accepted yet.
    void offered(QString url, QString info);
    void progress(int percent);
    // The whole file is there, not yet checked.
    void downloaded(QString filePath);
    void downloadFailed();
    // The file was not the announced one; it has been deleted.
    void rejected();
    // The verified update runs: the program should end.
    void updateStarted();

private:
    void onAnnounced(const QString &url, const QString &info, const QString &sha256, qint64 size);
    void onDownloadFailed();

    UpdateChecker *m_checker;
    DownloadManagerHTTP *m_downloader;
    QString m_filePath; // of the accepted download, empty when none is under way
    QString m_sha256; // of the version the cashier accepted
    qint64 m_size = 0;
};
