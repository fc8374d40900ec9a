/*
 * Registers the settings resource once, however many threads or calls ask.
 */
#include "resources.h"

#include <QtGlobal>

#include <mutex>

static void initAll()
{
    Q_INIT_RESOURCE(settings);
}

void ostrelInitResources()
{
    static std::once_flag once;
    std::call_once(once, initAll);
}
