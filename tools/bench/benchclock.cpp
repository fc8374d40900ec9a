#include "benchclock.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {
QElapsedTimer g_clock;
} // namespace

void BenchClock::start()
{
    g_clock.start();
}

double BenchClock::nowMs()
{
    return double(g_clock.nsecsElapsed()) / 1e6;
}

bool BenchClock::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    bool met = false;
    // A short look-again period: the figures are taken by the watchers' own slots, this only
    // decides when to go on.
    QTimer look;
    look.setInterval(2);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || deadline.hasExpired())
            loop.quit();
    });
    look.start();
    loop.exec();
    return met;
}

void BenchClock::pause(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
