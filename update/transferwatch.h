#pragma once

#include <QObject>
#include <QTimer>

// The two clocks of a download: a short one that notices a pause in the data (and lets the
// transfer go on), and a long one after which the transfer is given up, so that a server that
// stops sending never leaves the cashier waiting.
class TransferWatch : public QObject
{
    Q_OBJECT
public:
    explicit TransferWatch(QObject *parent = nullptr);

    void setNoticeInterval(int ms) { m_notice.setInterval(ms); }
    void setLimit(int ms) { m_limit.setInterval(ms); }
    int limit() const { return m_limit.interval(); }

    // A request went out or data came: both clocks start over.
    void arm();
    void disarm();

signals:
    void stalled();
    void givenUp();

private:
    QTimer m_notice;
    QTimer m_limit;
};
