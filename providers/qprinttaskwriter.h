#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// Names and writes print tasks for the cash-register server. A task appears under its final
// name only when it is complete, never replaces a file already there, and no two tasks of this
// desk, or of two desks sharing the folder, share a name.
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

    // "print-yyyy-MM-dd_hh_mm_ss_zzz_<desk>.txt" from the local time and this desk's mark; a
    // time stamp equal to (or before) the last one issued is moved on by a millisecond. Safe
    // from every thread.
    static QString makeFileName();
    // The desk's mark in every name: six characters of [0-9a-z], the register server's own
    // characters for task names, made from what tells this desk from another one on the folder.
    static QString deskTagFor(const QString &deskId);
    static void setDeskTag(const QString &tag);
    static QString deskTag();

    // Writes the task into folder under fileName; a folder that is not there is never made.
    // Written only when the file system holds every byte; a failed or short write leaves no file
    // behind and gives the reason (also logged). A name already taken by a file, its part file
    // or an answer is not written over: the write fails, and a scope learns it (nameTaken()).
    static Result write(const QString &folder, const QString &fileName, const QByteArray &content);
    static Result write(const QString &folder, const QString &fileName, const QString &text);

    // Called with a composed task's folder and text just before the task is written; false
    // keeps the task from being written.
    using BeforeWrite = std::function<bool(const QString &folder, const QString &task)>;

    // Told, with the final path and the time the file system gave the part file, when the whole
    // task lies beside it as "<path>.part", before it is renamed into place; false stops the
    // write (the part removed). While a scope lives, every write of its thread goes that way, so
    // that a crash between the rename and the caller's own record of it can be told from one
    // before the task was ever visible.
    using StageFunction = std::function<bool(const QString &path, const QDateTime &written)>;
    class StageScope
    {
    public:
        explicit StageScope(StageFunction staged = StageFunction());
        ~StageScope();
        StageScope(const StageScope &) = delete;
        StageScope &operator=(const StageScope &) = delete;

        // A write of this scope found its name taken: a new name will do.
        bool nameTaken() const { return m_nameTaken; }

    private:
        friend class QPrintTaskWriter;
        StageFunction m_staged;
        StageScope *m_outer = nullptr;
        bool m_nameTaken = false;
    };
    static QString partPath(const QString &path) { return path + QStringLiteral(".part"); }
    // How many names a print tries before it gives up: each one already taken moves on.
    static constexpr int maxNameAttempts = 20;
    // Whether name is free in folder: no task, part file or answer of that name.
    static bool isFree(const QString &folder, const QString &fileName);
};
