/*
 * Writes log lines to one file per day under a mutex, so any thread may log. date holds the day
 * whose file is open; each write first calls rotateLogsLocked, which reopens when the day changes.
 * openDay checks the folder through Platform, opens the file for appending and removes old days,
 * and each failure is told once on standard error.
 */
#include "base/qlogger.h"

#include "base/messagehandler.h"
#include "base/platform.h"
#include "base/texts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>

QLogger::QLogger(QObject *parent)
    : QObject(parent)
    , file(new QFile)
{
    // path is the base plus a relative part and always ends in "/", so fileNameFor can append a
    // name directly.
    m_base = QDir::tempPath();
    path = m_base + QStringLiteral("/Tarnavo/Ostrel/logs/");
    qDebug() << "PATH=" << path;
    // Set before openDay, which names the file from date.
    date = QDate::currentDate();
    openDay();
    // An unopened file leaves the date invalid: the next write tries again.
    if (!file->isOpen())
        date = QDate();
}

QLogger::~QLogger()
{
    delete file;
}

// yyyyMMdd gives eight digits, year first, so file names sort by day.
QString QLogger::fileNameFor(const QString &folder, const QDate &day)
{
    return folder + QStringLiteral("protocol-ostrel-") + day.toString(QStringLiteral("yyyyMMdd"))
            + QStringLiteral(".log");
}

void QLogger::rotateLogs()
{
    QMutexLocker lock(&m_mutex);
    rotateLogsLocked();
}

void QLogger::setDailyCap(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_cap = bytes;
}

// Expects m_mutex held; rotateLogs and write both take it first, and QMutex is not recursive.
void QLogger::rotateLogsLocked()
{
    const QDate today = QDate::currentDate();
    // An invalid date, left by a failed open in the constructor, never equals today, so the next
    // write tries again. After a failed open here, date stays today, and the next attempt comes at
    // the next date change.
    if (today == date)
        return;
    date = today;
    file->close();
    openDay();
}

bool QLogger::folderUsable()
{
    QString error;
    // The relative part keeps its leading "/", which makeOwnFolders drops when splitting.
    if (Platform::makeOwnFolders(m_base, path.mid(m_base.size()), &error))
        return true;
    tellOnce(error);
    return false;
}

void QLogger::tellOnce(const QString &why)
{
    // Only the last reason is remembered, so two reasons that alternate are each told again.
    if (why == m_told)
        return;
    m_told = why;
    Platform::writeConsole(stderr, Texts::logNotWritten(why) + QLatin1Char('\n'));
}

void QLogger::openDay()
{
    const QString name = fileNameFor(path, date);
    // Reset before the folder check, so a day that fails starts from zero.
    m_written = 0;
    m_capped = false;
    if (!folderUsable())
        return;
    QString error;
    if (!Platform::openRegular(*file, name, QIODevice::Append | QIODevice::Text, &error))
        tellOnce(QStringLiteral("%1: %2").arg(name, error));
    else
        m_written = file->size();
    removeOldFiles();
}

void QLogger::removeOldFiles()
{
    static const QRegularExpression dayFile(QStringLiteral("^protocol-ostrel-(\\d{8})\\.log$"));
    // With keepDays 30, a file 31 days older than date is removed and one 30 days older is kept.
    const QDate oldestKept = date.addDays(-keepDays);
    const QStringList names = QDir(path).entryList(QDir::Files);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = dayFile.match(name);
        if (!match.hasMatch())
            continue;
        const QDate day = QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd"));
        // Eight digits that form no real date are skipped, not removed.
        if (day.isValid() && day < oldestKept)
            QFile::remove(path + name);
    }
}

void QLogger::write(QString msg)
{
    QMutexLocker lock(&m_mutex);
    rotateLogsLocked();
    // Writing to a closed file would log a warning, and the warning would come back here.
    if (m_capped || !file->isOpen())
        return;
    QByteArray line = msg.toUtf8();
    line += '\n';
    // The check includes the new line, so the line that would cross the cap is replaced by the
    // note, which may itself go a little past the cap.
    if (m_written + line.size() > m_cap) {
        // One line says why the file ends here; the day's next file is tomorrow's.
        m_capped = true;
        line = OstrelLog::formatLine(QtCriticalMsg,
                                     Texts::logCapReached(int(m_cap / (1024 * 1024))),
                                     QCoreApplication::applicationName())
                        .toUtf8()
                + '\n';
    }
    m_written += file->write(line);
    // Flushed after each line, so the lines written reach the file even if the process stops.
    file->flush();
}
