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
};
