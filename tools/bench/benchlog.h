#pragma once

#include <QFile>
#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// Takes the program's log lines while the benchmark runs: each is written to a file, formatted
// and flushed line by line as the program writes its standard output, so that logging costs
// what it costs at a desk and the table on standard output stays clean. It also notes when the
// worker starts a scan of the transfer database: the scan's first log line is the only trace of
// it that the program gives.
class BenchLog
{
public:
    // The line Ostrel logs as a transfer-database scan begins.
    static const char *const transferScanLine;

    explicit BenchLog(const QString &filePath);
    ~BenchLog();
    BenchLog(const BenchLog &) = delete;
    BenchLog &operator=(const BenchLog &) = delete;

    bool isOpen() const { return m_file.isOpen(); }
    QString filePath() const { return m_file.fileName(); }
    // The moments (BenchClock) at which transfer scans began, between from and to.
    QList<double> transferScans(double fromMs, double toMs) const;
    int criticalLines() const;
    // The latest critical line, to tell why something failed.
    QString lastCritical() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);
    void write(QtMsgType type, const QString &msg);

    static BenchLog *s_instance;
    mutable QMutex m_mutex;
    QFile m_file;
    QtMessageHandler m_previous = nullptr;
    QList<double> m_scans;
    int m_critical = 0;
    QString m_lastCritical;
};
