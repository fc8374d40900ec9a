#pragma once

#include <QtGlobal>

// Time stamps that name things (print tasks, database connections) must never repeat within
// the process, even when two are taken in the same millisecond or from two threads.
class UniqueClock
{
public:
    // Milliseconds since the epoch, moved on by one past the last value handed out if needed.
    static qint64 nextMSecsSinceEpoch();
};
