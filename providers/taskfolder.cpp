/*
 * Picks the folder for a print task and makes a cashier's subfolder when it is missing.
 */
#include "providers/taskfolder.h"

#include <QDir>
#include <QFileInfo>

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

bool TaskFolder::makeCashierFolder(const QString &sharedPath, const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    // So only a subfolder is ever made, and only its last path element is passed to mkdir.
    if (folder == sharedPath || !QFileInfo(sharedPath).isDir())
        return false;
    return QDir(sharedPath).mkdir(QFileInfo(folder).fileName());
}
