/*
 * Sends every Qt message to the one capture held in a static pointer, which appends it with its
 * type under a mutex, in arrival order. The query methods filter copies taken under that lock.
 */
#include "logcapture.h"

#include <QMutexLocker>
#include <QStringList>

LogCapture *LogCapture::s_current = nullptr;

LogCapture::LogCapture()
{
    // Set before installing, so a message logged right after installation already finds its
    // target.
    s_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // A message that arrives while no capture is set is dropped, not passed to the previous
    // handler.
    if (LogCapture *self = s_current) {
        QMutexLocker lock(&self->m_mutex);
        self->m_messages.append({type, msg});
    }
}

QStringList LogCapture::messages(QtMsgType type) const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const auto &m : m_messages)
        if (m.first == type)
            out << m.second;
    return out;
}

QStringList LogCapture::all() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const auto &m : m_messages)
        out << m.second;
    return out;
}

QList<QPair<QtMsgType, QString>> LogCapture::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

int LogCapture::countExactly(QtMsgType type, const QString &text) const
{
    // Whole-message equality: "a" is counted only for messages equal to "a", while count() would
    // also count "abc".
    return messages(type).count(text);
}

int LogCapture::count(QtMsgType type, const QString &contains) const
{
    int n = 0;
    for (const QString &m : messages(type))
        if (m.contains(contains))
            ++n;
    return n;
}
