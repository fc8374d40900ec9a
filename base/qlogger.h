#pragma once

#include <QDate>
#include <QMutex>
#include <QObject>
#include <QString>

class QFile;

// Writes log lines into one file per day under the temporary folder, in UTF-8. Files older than
// keepDays are removed at the start and when the date changes; a day's file stops growing at
// dailyCap bytes, with one line that says so, until the date changes. The temporary folder is
// every user's: the log folder is this user's alone (0700 on Unix) and is not used when another
// user owns it or a part of its path, and a day's file is written only when it is a regular file
// itself, never through a link. Each refusal is told once on standard error, the log's only
// witness.
class QLogger : public QObject
{
    Q_OBJECT
public:
    explicit QLogger(QObject *parent = nullptr);
    ~QLogger() override;

    static constexpr int keepDays = 30;
    static constexpr qint64 defaultDailyCap = 50 * 1024 * 1024;

    static QString fileNameFor(const QString &folder, const QDate &day);
    // The size at which a day's file stops growing.
    void setDailyCap(qint64 bytes);
    // The folder of the daily files, ending in "/".
    QString folder() const { return path; }

public slots:
    void write(QString msg);
    void rotateLogs();

protected:
    QFile *file;
    QDate date;
    QString path;

private:
    void rotateLogsLocked();
    // Opens the file of date and removes the files of days no longer kept.
    void openDay();
    void removeOldFiles();
    // Whether the folder is this user's own, made so when missing.
    bool folderUsable();
    // One line on standard error per reason: the log cannot say it itself.
    void tellOnce(const QString &why);
    QString m_told;
    QString m_base; // the temporary folder the log folder lies in
    qint64 m_written = 0; // bytes in the file of the day
    qint64 m_cap = defaultDailyCap;
    bool m_capped = false; // the day's file reached the cap; nothing more until the date changes
    QMutex m_mutex; // write() may be called from every thread that logs
};
