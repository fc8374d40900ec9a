#pragma once

#include <QObject>
#include <QTimer>

// The clocks of a download: a short one that notices a pause in the data (and lets the transfer
// go on), a long one after which the transfer is given up, so that a server that stops sending
// never leaves the cashier waiting, and a window in which the transfer must bring a set amount at
// least, so that a trickle (a byte every few seconds, never a pause long enough for the other two)
// ends too.
class TransferWatch : public QObject
{
    Q_OBJECT
public:
    explicit TransferWatch(QObject *parent = nullptr);

    void setNoticeInterval(int ms) { m_notice.setInterval(ms); }
    void setLimit(int ms) { m_limit.setInterval(ms); }
    int limit() const { return m_limit.interval(); }
    // Fewer than minBytes in any window of windowMs (from the start of a transfer on) is too
    // slow: 1 KiB a second over five minutes unless set.
    void setSlowLimit(int windowMs, qint64 minBytes);
    int slowWindow() const { return m_window.interval(); }
    qint64 slowMinBytes() const { return m_minBytes; }

    // A request went out or data came: the first two clocks start over.
    void arm();
    void disarm();
    // A transfer's body starts: its first window begins. Stopped by endTransfer().
    void startTransfer();
    void endTransfer();
    // bytes of the body came.
    void count(qint64 bytes) { m_counted += bytes; }

signals:
    void stalled();
    void givenUp();
    // The window ended with fewer bytes than its least amount.
    void tooSlow();

private:
    void windowEnded();

    QTimer m_notice;
    QTimer m_limit;
    QTimer m_window;
    qint64 m_minBytes = 0;
    qint64 m_counted = 0;
};
