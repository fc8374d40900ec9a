#pragma once

#include <QString>

// Where a print task goes. The register server takes tasks from the shared folder and from its
// subfolders and writes each answer beside its task, so whoever looks for an answer needs the
// same rule as the writer.
class TaskFolder
{
public:
    // A Unistream receipt or slip: the subfolder named after the transfer's cashier when the
    // tasks are split by cashier, else the shared folder.
    static QString forTask(const QString &sharedPath, bool splitKassir, int cashierId);
    // Contact receipts and slips, X and Z reports, a new shift: the shared folder itself,
    // whatever the split setting says.
    static QString forSharedTask(const QString &sharedPath);
    // Makes a cashier's folder inside the shared folder when it is missing. The shared folder
    // itself is never made: missing, it is a share that dropped or a folder renamed away, and
    // tasks written into a new one would never be read. False when folder is not there after.
    static bool makeCashierFolder(const QString &sharedPath, const QString &folder);
};
