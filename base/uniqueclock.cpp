/*
 * Hands out strictly increasing millisecond stamps, shared by all threads through one atomic.
 */
#include "base/uniqueclock.h"

#include <QAtomicInteger>
#include <QDateTime>

qint64 UniqueClock::nextMSecsSinceEpoch()
{
    static QAtomicInteger<qint64> last(0);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 previous = last.loadRelaxed();
    qint64 stamp;
    do {
        stamp = qMax(now, previous + 1);
    } while (!last.testAndSetOrdered(previous, stamp, previous));
    return stamp;
}
