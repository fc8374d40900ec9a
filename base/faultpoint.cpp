/*
 * Reads OSTREL_KILL_AT once, then kills the process with SIGKILL at the wanted passage of the
 * named point.
 */
#include "base/faultpoint.h"

#ifdef OSTREL_FAULT_POINTS

#include <QAtomicInt>
#include <QByteArray>

#include <csignal>
#include <cstdio>

void FaultPoint::reach(const char *name)
{
    static const QByteArray wanted = qgetenv("OSTREL_KILL_AT");
    static QAtomicInt passages;
    if (wanted.isEmpty())
        return;
    const int colon = wanted.indexOf(':');
    const QByteArray point = colon < 0 ? wanted : wanted.left(colon);
    const int at = colon < 0 ? 1 : wanted.mid(colon + 1).toInt();
    // Only passages of the named point are counted: "row-stored:3" kills at the third; a count
    // that does not parse gives 0 and never matches.
    if (point != name || passages.fetchAndAddOrdered(1) + 1 != at)
        return;
    std::fprintf(stderr, "Fault point reached: %s\n", name);
    std::fflush(nullptr);
    std::raise(SIGKILL);
}

#endif
