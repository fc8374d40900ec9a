#pragma once

#include <QDate>
#include <QString>

// The journal's operations of a range of transfer dates written to a CSV file, from the command
// line: the journal is opened read-only and no lock is taken, so it works beside a running copy.
// A mistyped file name must not cost the journal: its own files are never written over.
class JournalExport
{
public:
    struct Result
    {
        QString error; // empty on success
        int rows = 0;
    };

    // replaceExisting: whether an existing file may be replaced; the journal's own files and
    // copies never are.
    static Result write(const QDate &from, const QDate &to, const QString &file,
                        bool replaceExisting = false);
    // Why file must not receive an export; empty when it may. The journal, its -wal, -shm,
    // -journal and lock files, the copies made when it was cleared and the folder of its daily
    // copies are refused whatever the path that names them (a link, "..", another case on
    // Windows); any other existing file only without replaceExisting.
    static QString refusal(const QString &file, bool replaceExisting);
};
