/*
 * Three QTimers, driven by arm/disarm and startTransfer/endTransfer, become the stalled, givenUp
 * and tooSlow signals through their timeouts.
 */
#include "update/transferwatch.h"

TransferWatch::TransferWatch(QObject *parent)
    : QObject(parent)
{
    m_notice.setSingleShot(true);
    m_notice.setInterval(5000);
    m_limit.setSingleShot(true);
    m_limit.setInterval(60000);
    // Five minutes that must bring 307200 bytes, which is 1 KiB a second.
    setSlowLimit(5 * 60 * 1000, 5 * 60 * 1024);
    connect(&m_notice, &QTimer::timeout, this, &TransferWatch::stalled);
    connect(&m_limit, &QTimer::timeout, this, &TransferWatch::givenUp);
    connect(&m_window, &QTimer::timeout, this, &TransferWatch::windowEnded);
}

void TransferWatch::setSlowLimit(int windowMs, qint64 minBytes)
{
    m_window.setInterval(windowMs);
    m_minBytes = minBytes;
}

void TransferWatch::arm()
{
    m_notice.start();
    m_limit.start();
}

void TransferWatch::disarm()
{
    m_notice.stop();
    m_limit.stop();
}

void TransferWatch::startTransfer()
{
    m_counted = 0;
    m_window.start();
}

void TransferWatch::endTransfer()
{
    m_window.stop();
}

void TransferWatch::windowEnded()
{
    // m_window is not single-shot, so it fires once per window and the count restarts each time.
    // Only a slow window stops it, until startTransfer runs again.
    const qint64 counted = m_counted;
    m_counted = 0;
    if (counted < m_minBytes) {
        m_window.stop();
        emit tooSlow();
    }
}
