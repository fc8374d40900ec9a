#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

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

    // Told, with the final path, when the whole task lies beside it as "<path>.part", before it
    // is renamed into place; false stops the write (the part removed). While a scope lives, every
    // write of its thread goes that way, so that a crash between the rename and the caller's own
    // record of it can be told from one before the task was ever visible.
    using StageFunction = std::function<bool(const QString &path)>;
    class StageScope
    {
    public:
        explicit StageScope(StageFunction staged);
        ~StageScope();
        StageScope(const StageScope &) = delete;
        StageScope &operator=(const StageScope &) = delete;

    private:
        StageFunction m_previous;
    };
    static QString partPath(const QString &path) { return path + QStringLiteral(".part"); }
};
