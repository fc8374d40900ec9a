#include "providers/taskfolder.h"

QString TaskFolder::forTask(const QString &sharedPath, bool splitKassir, int cashierId)
{
    if (!splitKassir)
        return sharedPath;
    return sharedPath + QLatin1Char('/') + QString::number(cashierId);
}

QString TaskFolder::forSharedTask(const QString &sharedPath)
{
    return sharedPath;
}
