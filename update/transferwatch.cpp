#include "update/transferwatch.h"

TransferWatch::TransferWatch(QObject *parent)
    : QObject(parent)
{
    m_notice.setSingleShot(true);
    m_notice.setInterval(5000);
    m_limit.setSingleShot(true);
    m_limit.setInterval(60000);
    connect(&m_notice, &QTimer::timeout, this, &TransferWatch::stalled);
    connect(&m_limit, &QTimer::timeout, this, &TransferWatch::givenUp);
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
