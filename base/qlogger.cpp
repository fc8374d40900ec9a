#include "base/qlogger.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QTextStream>

QLogger::QLogger(QObject *parent)
    : QObject(parent)
    , file(new QFile)
{
    path = QDir::tempPath() + QStringLiteral("/Tarnavo/Ostrel/logs/");
    qDebug() << "PATH=" << path;
    QDir().mkpath(path);
    file->setFileName(fileNameFor(path, QDate::currentDate()));
    if (!file->open(QIODevice::Append | QIODevice::Text))
        return;
    date = QDate::currentDate();
}

QLogger::~QLogger()
{
    delete file;
}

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

void QLogger::rotateLogsLocked()
{
    const QDate today = QDate::currentDate();
    if (today == date)
        return;
    date = today;
    file->close();
    file->setFileName(fileNameFor(path, today));
    file->open(QIODevice::Append | QIODevice::Text);
}

void QLogger::write(QString msg)
{
    QMutexLocker lock(&m_mutex);
    rotateLogsLocked();
    QTextStream out(file);
    out << msg << Qt::endl;
    file->flush();
}
