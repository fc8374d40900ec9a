#pragma once

#include <QString>
#include <QtGlobal>

// What the emulated register remembers across restarts: the document counter and the shift.
// Kept as "key=value" lines in a file that is replaced whole.
struct RegisterState
{
    quint64 lastDocId = 0;
    bool shiftOpen = false;
    int shiftNumber = 0;
    int receipts = 0; // fiscal receipts of the current shift
    quint64 sales = 0; // kopecks
    quint64 returns = 0;

    // A missing file is a new register. False, with the reason logged, when the file cannot be
    // read or is damaged.
    bool load(const QString &path);
    bool save(const QString &path) const;
};
