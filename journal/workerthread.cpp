#include "journal/workerthread.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

void WorkerThread::requestStop()
{
    requestInterruption();
    exit(); // ends the sleep in progress; later sleeps return at once
}

bool WorkerThread::stop(int timeoutMs)
{
    requestStop();
    return wait(static_cast<unsigned long>(timeoutMs));
}

void WorkerThread::stopOrEndProcess(int timeoutMs)
{
    // Asked even when this loop has ended: a thread beside it may still run.
    if (stop(timeoutMs))
        return;
    // Tearing the thread down from outside (terminate) cancels it wherever it is and can abort
    // the whole process; the journal needs no such help, SQLite rolls back what is open.
    qCritical() << "void QUnistreamDB::stopOrEndProcess(int)"
                << "Рабочий поток не остановился, программа завершается";
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

void WorkerThread::pause(int ms, Qt::TimerType timerType)
{
    if (isInterruptionRequested())
        return;
    QEventLoop loop;
    m_sleep = &loop;
    QTimer::singleShot(ms, timerType, &loop, &QEventLoop::quit);
    loop.exec();
    m_sleep = nullptr;
}

void WorkerThread::endSleep()
{
    if (m_sleep)
        m_sleep->quit();
}
