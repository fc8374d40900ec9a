/*
 * Sends every Qt log message through one static handler to the single live BenchLog, which stamps
 * it with BenchClock, writes and flushes it under a mutex, and keeps the times of transfer-scan
 * lines and the count and text of critical lines for the phases to read back.
 */
#include "benchlog.h"

#include "benchclock.h"

#include "base/messagehandler.h"

const char *const BenchLog::transferScanLine = "void QUnistreamProvider::scan()";
BenchLog *BenchLog::s_instance = nullptr;

BenchLog::BenchLog(const QString &filePath)
    : m_file(filePath)
{
    m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    s_instance = this;
    // s_instance is set before the handler is installed, so the handler finds this object from the
    // very first message; the replaced handler is kept for the destructor.
    m_previous = qInstallMessageHandler(&BenchLog::handler);
}

BenchLog::~BenchLog()
{
    qInstallMessageHandler(m_previous);
    QMutexLocker lock(&m_mutex);
    s_instance = nullptr;
    m_file.close();
}

void BenchLog::handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    Q_UNUSED(context)
    if (s_instance)
        s_instance->write(type, msg);
}

void BenchLog::write(QtMsgType type, const QString &msg)
{
    const double now = BenchClock::nowMs();
    // The program's own lines: a time stamp, the kind, the text.
    const QString line = OstrelLog::formatLine(type, msg, QString()) + QLatin1Char('\n');
    QMutexLocker lock(&m_mutex);
    if (msg == QLatin1String(transferScanLine))
        m_scans << now;
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        ++m_critical;
        m_lastCritical = msg;
    }
    if (m_file.isOpen()) {
        m_file.write(line.toUtf8());
        m_file.flush();
    }
}

QList<double> BenchLog::transferScans(double fromMs, double toMs) const
{
    QMutexLocker lock(&m_mutex);
    QList<double> found;
    for (double at : m_scans) {
        // Both ends count: scans at 100, 600 and 1100 ms read from 0 to 1000 give 100 and 600.
        if (at >= fromMs && at <= toMs)
            found << at;
    }
    return found;
}

int BenchLog::criticalLines() const
{
    QMutexLocker lock(&m_mutex);
    return m_critical;
}

QString BenchLog::lastCritical() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastCritical;
}
