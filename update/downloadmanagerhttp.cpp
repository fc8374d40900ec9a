/*
 * Downloads one file in two steps: a HEAD request learns whether the server takes byte ranges and
 * how long the body is, then a GET writes the body into the ".part" file, resuming from that
 * file's size when ranges are allowed. Body bytes are stored on both readyRead and
 * downloadProgress through storeBody, after bodyUsable has judged each reply's status and
 * Content-Range once. The TransferWatch member is armed while bytes are awaited and disarmed while
 * they are handled, and its stalled, givenUp and tooSlow signals drive timeout, giveUp and
 * tooSlow. finished checks the status, the size and the limit before renaming the part file into
 * place. Every failure path goes through fail, which reports one error per transfer.
 */
#include "update/downloadmanagerhttp.h"

#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>

namespace {
// Any 2xx status counts, including 206 for a partial body answering a range.
bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}
} // namespace

DownloadManagerHTTP::DownloadManagerHTTP(QString saveFileFullPath, QObject *parent)
    : QObject(parent)
    , saveFileFullPath(saveFileFullPath)
{
    // The error code type is registered so that errorOccurred can carry it through queued signal
    // connections.
    qRegisterMetaType<QNetworkReply::NetworkError>();
    connect(&watch, &TransferWatch::stalled, this, &DownloadManagerHTTP::timeout);
    connect(&watch, &TransferWatch::givenUp, this, &DownloadManagerHTTP::giveUp);
    connect(&watch, &TransferWatch::tooSlow, this, &DownloadManagerHTTP::tooSlow);
}

void DownloadManagerHTTP::tooSlow()
{
    // Called by the watch; with no reply in flight there is nothing to give up.
    if (!reply)
        return;
    qCritical() << "download()"
                << "less than" << watch.slowMinBytes() << "bytes in" << watch.slowWindow()
                << "ms, given up";
    reply->abort(); // reports the failure once; the partial file stays for a later try
}

void DownloadManagerHTTP::giveUp()
{
    if (!reply)
        return;
    qCritical() << "download()"
                << "nothing arrived for" << watch.limit() << "ms, given up";
    reply->abort(); // reports the failure once; the partial file stays for a later try
}

DownloadManagerHTTP::~DownloadManagerHTTP()
{
    // The reply must not call back into a half-destroyed downloader.
    dropReply();
    delete file;
}

void DownloadManagerHTTP::setProxy(const QNetworkProxy &proxy)
{
    this->proxy = proxy;
}

void DownloadManagerHTTP::download(QUrl url, QString saveFileFullPath, QString downloadId)
{
    // A new download first drops the reply in flight without reporting it and closes the old part
    // file, so the HEAD request starts from nothing.
    dropReply();
    delete file;
    file = nullptr;

    this->saveFileFullPath = saveFileFullPath;
    this->downloadId = downloadId;
    // A fresh call never resumes an older partial file.
    QFile::remove(saveFileFullPath);
    QFile::remove(partPath());

    qDebug() << "download: URL=" << url.toString() << " ID=" << downloadId;

    received = 0;
    offset = 0;
    totalSize = 0;
    acceptRanges = false;

    // The old manager is deleted later rather than now: finishedHead may still be running on a
    // reply this manager owns when a listener of addLine calls download again.
    if (manager)
        manager->deleteLater();
    manager = new QNetworkAccessManager(this);
    manager->setProxy(proxy);
    request = QNetworkRequest(url);
    // Redirects are followed, but never from https down to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // A compressed transfer would not match the sizes and ranges the server announces.
    request.setRawHeader("Accept-Encoding", "identity");

    // The HEAD's own failure may be reported once, whatever happened to the previous transfer.
    m_failureReported = false;
    reply = manager->head(request);
    // Armed for the HEAD too, so a server that never answers it also counts as stalled.
    watch.arm();
    connect(reply, &QNetworkReply::finished, this, &DownloadManagerHTTP::finishedHead);
    connect(reply, &QNetworkReply::errorOccurred, this, &DownloadManagerHTTP::error);
}

void DownloadManagerHTTP::download(QUrl url, QString saveFileFullPath)
{
    download(url, saveFileFullPath, QString());
}

void DownloadManagerHTTP::pause()
{
    qDebug() << "pause() = " << received;
    if (!reply)
        return;
    // The reply is disconnected before its abort, so a pause is not reported as a failure.
    dropReply();
    if (file) {
        file->flush();
        // Resume from what is really on disk.
        offset = file->size();
    }
    // The next download() rebuilds received from offset.
    received = 0;
}

void DownloadManagerHTTP::resume()
{
    qDebug() << "resume() = " << offset;
    if (reply) {
        qDebug() << "resume()"
                 << "a transfer is in flight";
        return;
    }
    // The part file exists only after a HEAD succeeded, so there is nothing to resume before the
    // first step has finished.
    if (!file) {
        qDebug() << "resume()"
                 << "nothing to resume";
        return;
    }
    download();
}

void DownloadManagerHTTP::download()
{
    qDebug() << "download()";
    if (!file->isOpen() && !file->open(QIODevice::ReadWrite | QIODevice::Append)) {
        qCritical() << "download()"
                    << "cannot open" << file->fileName() << file->errorString();
        fail();
        return;
    }
    if (acceptRanges) {
        offset = file->size();
        // Asks only for what the part file lacks; for example, 4096 bytes on disk and no announced
        // size give "bytes=4096-".
        QByteArray range = QByteArrayLiteral("bytes=") + QByteArray::number(offset) + '-';
        if (totalSize > 0)
            range += QByteArray::number(totalSize);
        request.setRawHeader("Range", range);
    } else {
        // The whole body comes again; appending it to older bytes would corrupt the file.
        file->resize(0);
        offset = 0;
        request.setRawHeader("Range", QByteArray());
    }
    // received counts from the file's start, so progress includes the bytes already on disk.
    received = offset;

    // The new reply's status has not been judged yet, and its failure not yet reported.
    m_bodyChecked = false;
    m_bodyUsable = false;
    m_failureReported = false;
    reply = manager->get(request);
    watch.arm();
    watch.startTransfer();
    connect(reply, &QNetworkReply::finished, this, &DownloadManagerHTTP::finished);
    connect(reply, &QNetworkReply::downloadProgress, this, &DownloadManagerHTTP::downloadProgress);
    connect(reply, &QNetworkReply::readyRead, this, &DownloadManagerHTTP::readyRead);
    connect(reply, &QNetworkReply::errorOccurred, this, &DownloadManagerHTTP::error);
}

void DownloadManagerHTTP::finishedHead()
{
    watch.disarm();
    // reply is cleared before anything is emitted, so a download started by a listener of addLine
    // does not drop this reply as if it were still in flight.
    QNetworkReply *head = reply;
    reply = nullptr;
    head->deleteLater();
    acceptRanges = false;

    const QNetworkAccessManager *current = manager;
    const auto headers = head->rawHeaderPairs();
    for (const auto &header : headers) {
        emit addLine(QString::fromLatin1(header.first) + QStringLiteral(" = ")
                     + QString::fromLatin1(header.second));
        if (manager != current)
            return; // a listener started another download
    }

    const int status = head->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (head->error() != QNetworkReply::NoError || !isSuccess(status)) {
        // A network error was already logged by error(); only a bad status is logged here, and
        // fail reports either one once.
        if (head->error() == QNetworkReply::NoError)
            qCritical() << "finishedHead"
                        << "HTTP status" << status;
        fail();
        return;
    }

    if (head->hasRawHeader("Accept-Ranges")) {
        const QString value = QString::fromLatin1(head->rawHeader("Accept-Ranges"));
        // Only the unit "bytes" allows resuming; "none" or anything else means the whole body on
        // each try.
        acceptRanges = value.compare(QLatin1String("bytes"), Qt::CaseInsensitive) == 0;
        qDebug() << "Accept-Ranges = " << value << acceptRanges;
    }
    // A missing Content-Length reads as 0, which later means the size is not known.
    totalSize = head->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (sizeLimit > 0 && totalSize > sizeLimit) {
        qCritical() << "finishedHead"
                    << "announced" << totalSize << "bytes, more than the" << sizeLimit
                    << "expected";
        fail();
        return;
    }

    request.setRawHeader("Connection", "Keep-Alive");
    request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);

    qDebug() << "FName part=" << partPath();
    // Without ranges an older part file cannot be continued, so it is dropped.
    if (!acceptRanges)
        QFile::remove(partPath());
    file = new QFile(partPath());
    if (!file->open(QIODevice::ReadWrite | QIODevice::Append)) {
        qCritical() << "FName part=" << partPath() << "cannot open" << file->errorString();
        fail();
        return;
    }
    offset = file->size();
    download();
}

// Decides once per reply whether its body belongs in the partial file.
bool DownloadManagerHTTP::bodyUsable()
{
    // Marked checked first, so a rejected reply is not judged again on each chunk; storeBody then
    // reads its bytes and drops them.
    m_bodyChecked = true;
    m_bodyUsable = false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!isSuccess(status))
        return false; // an error page is not the file
    if (status == 206) {
        const QString range = QString::fromLatin1(reply->rawHeader("Content-Range"));
        // Only the start is compared: "bytes 4096-9999/10000" with offset 4096 is accepted, while
        // any other start would splice bytes in at the wrong place.
        const QRegularExpression re(QStringLiteral("^\\s*bytes\\s+(\\d+)-"),
                                    QRegularExpression::CaseInsensitiveOption);
        const auto match = re.match(range);
        if (!match.hasMatch() || match.captured(1).toLongLong() != offset) {
            qCritical() << "download()"
                        << "Content-Range" << range << "does not start at" << offset;
            return false;
        }
    } else if (offset > 0) {
        // The server ignored the range and sends the whole file again.
        qDebug() << "download()"
                 << "whole file instead of a range, starting from zero";
        // The part file is cut to nothing, so the full body, appended from byte zero, replaces the
        // old bytes.
        file->resize(0);
        offset = 0;
    }
    m_bodyUsable = true;
    return true;
}

void DownloadManagerHTTP::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // Disarmed while the handler runs, and armed again only if the same reply is still current
    // afterwards.
    watch.disarm();
    if (!m_bodyChecked)
        bodyUsable();
    // bytesReceived counts only this reply's body, so offset is added.
    received = bytesReceived + offset;
    qDebug() << "Download Progress: Received=" << received << ": Total=" << bytesTotal + offset
             << " ID=" << downloadId;

    if (!storeBody())
        return;

    // With offset 4096, bytesReceived 1024 and bytesTotal 5904, this gives 5120 of 10000, which is
    // 51 percent; with bytesTotal -1 the HEAD's size is used, and with neither the percentage
    // stays 0.
    const qint64 whole = bytesTotal >= 0 ? bytesTotal + offset : totalSize;
    const int percentage
            = whole > 0 ? int(double(bytesReceived + offset) * 100.0 / double(whole)) : 0;
    qDebug() << "Download Progress: Percentage=" << percentage;

    // A listener may pause or start another download while these signals run; the watch is armed
    // again only for the reply that was current before them.
    const QNetworkReply *current = reply;
    const QString id = downloadId;
    emit progress(percentage);
    emit sigFileDownloadedProgress(bytesReceived, bytesTotal);
    emit sigFileDownloadedProgressExt(quint64(bytesReceived), quint64(bytesTotal), id);
    if (reply == current)
        watch.arm();
}

// Qt reports progress at most every 100 ms, so the body is also stored whenever it arrives:
// a pause or a stall then finds on disk everything that came.
void DownloadManagerHTTP::readyRead()
{
    watch.disarm();
    if (!m_bodyChecked)
        bodyUsable();
    if (storeBody())
        watch.arm();
}

// Appends what the reply holds to the partial file, flushed to disk. False when the transfer
// was given up: the disk refused the bytes, or they would make the file longer than expected.
bool DownloadManagerHTTP::storeBody()
{
    // A reply given up has nothing more to give.
    if (!reply->isOpen())
        return false;
    // Bytes are read even when they are not kept, so a rejected body still counts for the watch
    // and does not pile up in the reply.
    const QByteArray data = reply->readAll();
    watch.count(data.size());
    if (!m_bodyUsable || data.isEmpty())
        return true;
    // Checked before writing, so the part file never grows past the limit.
    if (!fitsLimit(data.size())) {
        m_bodyUsable = false;
        reply->abort(); // reports the failure and finishes the reply
        return false;
    }
    // A short write or a failed flush leaves bytes off disk, so the transfer is given up rather
    // than continued with a gap.
    if (file->write(data) == data.size() && file->flush())
        return true;
    qCritical() << "download()"
                << "cannot write" << file->fileName() << file->errorString();
    m_bodyUsable = false;
    reply->abort(); // reports the failure and finishes the reply
    return false;
}

// Whether bytes more of the body keep the file within the expected size.
bool DownloadManagerHTTP::fitsLimit(qint64 bytes)
{
    // With a limit of 10000, 9000 bytes on disk and a 2000-byte chunk, the sum is 11000, so the
    // chunk does not fit.
    if (sizeLimit <= 0 || file->size() + bytes <= sizeLimit)
        return true;
    qCritical() << "download()"
                << "the body passes the expected" << sizeLimit << "bytes, given up";
    return false;
}

void DownloadManagerHTTP::finished()
{
    qDebug() << "finished";
    watch.disarm();
    watch.endTransfer();
    QNetworkReply *done = reply;
    // A network error, including an abort by storeBody or by the watch, skips storing the rest of
    // the body.
    const bool ok = done->error() == QNetworkReply::NoError;
    if (ok) {
        if (!m_bodyChecked)
            bodyUsable();
        const QByteArray rest = done->readAll();
        // The last buffered bytes pass the same limit and write checks as storeBody; a failure
        // only marks the body unusable, and the check below reports it.
        if (m_bodyUsable && !rest.isEmpty() && !fitsLimit(rest.size())) {
            m_bodyUsable = false;
        } else if (m_bodyUsable && !rest.isEmpty() && file->write(rest) != rest.size()) {
            qCritical() << "finished"
                        << "cannot write" << file->fileName() << file->errorString();
            m_bodyUsable = false;
        }
    }
    reply = nullptr;
    done->deleteLater();
    file->close();
    // received now comes from the disk and is what gets compared with the expected size.
    received = file->size();

    if (!ok) {
        fail(); // reported by error(); the partial file stays for resume()
        return;
    }
    const int status = done->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!isSuccess(status)) {
        qCritical() << "finished"
                    << "HTTP status" << status;
        fail();
        return;
    }
    if (!m_bodyUsable) {
        fail();
        return;
    }
    qint64 expected = totalSize;
    // Without a size from the HEAD, the GET's own length plus offset is expected: offset 4096 and
    // Content-Length 5904 expect 10000; with neither, any size is accepted.
    if (expected <= 0) {
        const QVariant length = done->header(QNetworkRequest::ContentLengthHeader);
        expected = length.isValid() ? offset + length.toLongLong() : -1;
    }
    if (expected >= 0 && received != expected) {
        qCritical() << "finished"
                    << "incomplete body" << received << "of" << expected;
        fail();
        return;
    }

    const QString part = partPath();
    const QString path = saveFileFullPath;
    const QString id = downloadId;
    qDebug() << "FName part=" << part;
    qDebug() << "FName full=" << path;
    // An existing target is removed first because QFile::rename does not overwrite.
    if (QFile::exists(path) && !QFile::remove(path)) {
        qCritical() << "finished"
                    << "cannot replace" << path;
        fail();
        return;
    }
    if (!QFile::rename(part, path)) {
        qCritical() << "finished"
                    << "cannot rename" << part << "to" << path;
        fail();
        return;
    }
    // The file object is deleted only on success; on every failure it stays, so resume() still
    // finds it.
    delete file;
    file = nullptr;
    emit downloadComplete();
    emit downloadComplete(path);
    emit downloadComplete(path, id);
}

void DownloadManagerHTTP::error(QNetworkReply::NetworkError code)
{
    qCritical() << "error"
                << "(" << int(code) << ")";
    fail();
}

// A stall sends only the one-argument downloadError and leaves the reply open; the two-argument
// signal, which means failure for good, comes only from fail.
void DownloadManagerHTTP::timeout()
{
    qCritical() << "timeout";
    emit downloadError(saveFileFullPath);
}

QString DownloadManagerHTTP::partPath() const
{
    return saveFileFullPath + QStringLiteral(".part");
}

void DownloadManagerHTTP::dropReply()
{
    watch.disarm();
    watch.endTransfer();
    if (!reply)
        return;
    // Disconnecting before the abort keeps the abort's errorOccurred and finished from reaching
    // error() and finished(), so a dropped reply reports nothing.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
    reply = nullptr;
}

// Reports the failure of the current transfer once.
void DownloadManagerHTTP::fail()
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    // Path and id are copied before emitting, since a listener may start another download and
    // change them.
    const QString path = saveFileFullPath;
    const QString id = downloadId;
    emit downloadError(path);
    emit downloadError(path, id);
}
