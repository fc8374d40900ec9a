#pragma once

#include <QThread>

class QEventLoop;

// A thread that works in passes and sleeps between them. A sleep ends at its time, at a wake
// asked from any thread, or at a stop; a stop waits a bounded time for the pass in progress.
class WorkerThread : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;

    // Asks the loop to stop after its current step, and ends its sleep; does not wait.
    void requestStop();
    // requestStop(), then waits at most timeoutMs. A worker with a thread of its own beside it
    // stops that one within the same wait.
    virtual bool stop(int timeoutMs);
    // stop(), and when the loop is still stuck after that (an attach to the transfer database
    // that never returns), a log line and the end of the process: a stuck thread can be neither
    // destroyed nor safely cancelled.
    void stopOrEndProcess(int timeoutMs);

signals:
    // Ends the sleep in progress; connected by run() to endSleep() on the worker thread.
    void wakeRequested();

protected:
    // Sleeps on the worker thread; at once back when a stop was asked. A wake or a folder change
    // that came while the worker was busy is delivered as soon as the sleep starts, and ends it.
    // A coarse timer may end it up to 5 % late; a loop that keeps a cadence asks for a precise
    // one.
    void pause(int ms, Qt::TimerType timerType = Qt::CoarseTimer);
    void endSleep();

private:
    QEventLoop *m_sleep = nullptr; // touched only by the worker thread
};
