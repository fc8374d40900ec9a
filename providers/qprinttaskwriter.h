#pragma once

#include <QByteArray>
#include <QString>

// Names and writes print tasks for the cash-register server. A task appears under its final
// name only when it is complete, and no two tasks of this process share a name.
class QPrintTaskWriter
{
public:
    // A task written whole, or the reason it is not there.
    struct Result
    {
        bool written = false;
        QString reason; // for the cashier; empty when written
        explicit operator bool() const { return written; }
    };

    // "print-yyyy-MM-dd_hh_mm_ss_zzz.txt" from the local time; a time stamp equal to (or before)
    // the last one issued is moved on by a millisecond. Safe from every thread.
    static QString makeFileName();

    // Writes the task into folder (created if missing) under fileName. Written only when the
    // file system holds every byte; a failed or short write leaves no file behind and gives the
    // reason (also logged).
    static Result write(const QString &folder, const QString &fileName, const QByteArray &content);
    static Result write(const QString &folder, const QString &fileName, const QString &text);
};
