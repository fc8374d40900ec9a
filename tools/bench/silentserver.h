#pragma once

#include <QSemaphore>
#include <QThread>

#include <atomic>

// A transfer-database server that accepts every connection and never answers, as a hung server
// or a dead network path does. It runs on a thread of its own, so that it keeps its hold while
// the thread that attaches is stuck. A guard lets the held connections go once a watched
// thread has not ticked for a given time, so that a stall that would never end is measured up
// to that bound and then ended. A hold limit lets each connection go after a given time, as the
// FireBird client gives up an attach that is never answered.
class SilentServer : public QThread
{
    Q_OBJECT
public:
    explicit SilentServer(QObject *parent = nullptr);
    ~SilentServer() override;

    // Listens on 127.0.0.1; false when it cannot.
    bool listen();
    quint16 port() const { return m_port.load(); }
    int accepted() const { return m_accepted.load(); }

    // The watched thread ticks (BenchClock) ...
    void tick(double nowMs) { m_lastTickMs.store(nowMs); }
    // ... and once it has been silent for limitMs, every held connection is closed, and every
    // new one at once, until it ticks again.
    void guard(int limitMs) { m_limitMs.store(limitMs); }
    bool guardFired() const { return m_fired.load(); }
    // Each connection is closed once it has been held for limitMs (0: held until shutDown()).
    void holdFor(int limitMs) { m_holdMs.store(limitMs); }

    // Stops listening and closes every connection; an attach from now on fails at once.
    void shutDown();

protected:
    void run() override;

private:
    QSemaphore m_listening;
    std::atomic<quint16> m_port {0};
    std::atomic<int> m_accepted {0};
    std::atomic<double> m_lastTickMs {0.0};
    std::atomic<int> m_limitMs {0};
    std::atomic<int> m_holdMs {0};
    std::atomic<bool> m_fired {false};
};
