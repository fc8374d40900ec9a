/*
 * Registers the two compiled-in resource sets once per process, however often it is called.
 */
#include "base/resources.h"

#include <QtGlobal>

#include <mutex>

static void initAll()
{
    Q_INIT_RESOURCE(settings);
    Q_INIT_RESOURCE(providers);
}

void ostrelInitResources()
{
    static std::once_flag once;
    std::call_once(once, initAll);
}
