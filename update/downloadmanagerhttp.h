#pragma once

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "update/transferwatch.h"

class QFile;
class QNetworkAccessManager;

// Fetches one file over HTTP into a local path, resuming where the server allows byte ranges.
// The body goes into the path with ".part" appended; the final file appears only by renaming a
// complete body into place. A failed transfer reports downloadError and keeps the ".part" file
// for resume(); it never reports downloadComplete.
class DownloadManagerHTTP : public QObject
{
    Q_OBJECT
public:
    explicit DownloadManagerHTTP(QString saveFileFullPath, QObject *parent = nullptr);
    ~DownloadManagerHTTP() override;

    void setProxy(const QNetworkProxy &proxy);
    // How long nothing may arrive before the transfer counts as stalled (5 seconds).
    void setWatchdogInterval(int ms) { watch.setNoticeInterval(ms); }
    // How long nothing may arrive before the transfer is given up as failed (60 seconds): a
    // server that stops sending must not leave the cashier waiting for ever.
    void setStallLimit(int ms) { watch.setLimit(ms); }
    // How little may arrive in a window before the transfer is given up as too slow (1 KiB a
    // second over 5 minutes): a trickle never stalls, yet would never end either.
    void setSlowLimit(int windowMs, qint64 minBytes) { watch.setSlowLimit(windowMs, minBytes); }
    // The size the file must have (the signed one); 0: any. A longer file is given up as soon
    // as its body passes this size, and its partial file never holds more.
    void setSizeLimit(qint64 bytes) { sizeLimit = bytes; }

public slots:
    void download(QUrl url, QString saveFileFullPath, QString downloadId);
    void download(QUrl url, QString saveFileFullPath);
    void pause();
    void resume();

signals:
    void addLine(QString qsLine);
    void downloadComplete();
    void downloadComplete(QString fName);
    // Also emitted when nothing arrived for 5 seconds; the transfer goes on after that one.
    void downloadError(QString fName);
    void downloadComplete(QString fName, QString taskId);
    // Only for a transfer that has failed for good.
    void downloadError(QString fName, QString taskId);
    void progress(int nPercentage);
    void sigFileDownloadedProgress(qint64 bytesSent, qint64 bytesTotal);
    void sigFileDownloadedProgressExt(quint64 bytesSent, quint64 bytesTotal, QString downloadId);

private slots:
    void download();
    void finishedHead();
    void finished();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void error(QNetworkReply::NetworkError code);
    void timeout();
    void giveUp();
    void tooSlow();
    void readyRead();

private:
    QString partPath() const;
    void dropReply();
    bool bodyUsable();
    bool storeBody();
    bool fitsLimit(qint64 bytes);
    void fail();

    QUrl url;
    QString saveFileFullPath;
    QString downloadId;
    QNetworkAccessManager *manager = nullptr;
    QNetworkRequest request;
    QNetworkReply *reply = nullptr;
    QNetworkProxy proxy;
    QFile *file = nullptr;
    qint64 totalSize = 0;
    qint64 sizeLimit = 0;
    bool acceptRanges = false;
    qint64 received = 0;
    qint64 offset = 0;
    TransferWatch watch;

    // Per reply: whether its status was looked at, whether its body belongs in the file, and
    // whether its failure was already reported.
    bool m_bodyChecked = false;
    bool m_bodyUsable = false;
    bool m_failureReported = false;
};
