#pragma once

#include <QDate>
#include <QMutex>
#include <QObject>
#include <QString>

class QFile;

// Writes log lines into one file per day under the temporary folder.
class QLogger : public QObject
{
    Q_OBJECT
public:
    explicit QLogger(QObject *parent = nullptr);
    ~QLogger() override;

    static QString fileNameFor(const QString &folder, const QDate &day);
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
    QMutex m_mutex; // write() may be called from every thread that logs
};
