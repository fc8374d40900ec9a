#pragma once

#include <QByteArray>
#include <QString>

// Names and writes print tasks for the cash-register server. A task appears under its final
// name only when it is complete, and no two tasks of this process share a name.
class QPrintTaskWriter
{
public:
    // "print-yyyy-MM-dd_hh_mm_ss_zzz.txt" from the local time; a time stamp equal to (or before)
    // the last one issued is moved on by a millisecond. Safe from every thread.
    static QString makeFileName();

    // Writes the task into folder (created if missing) under fileName. False, with the reason
    // logged, when the task does not exist afterwards.
    static bool write(const QString &folder, const QString &fileName, const QByteArray &content);
    static bool write(const QString &folder, const QString &fileName, const QString &text);
};
