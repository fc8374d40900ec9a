#pragma once

#include <QDate>
#include <QString>

// The journal's operations of a range of transfer dates written to a CSV file, from the command
// line: the journal is opened read-only and no lock is taken, so it works beside a running copy.
class JournalExport
{
public:
    struct Result
    {
        QString error; // empty on success
        int rows = 0;
    };

    static Result write(const QDate &from, const QDate &to, const QString &file);
};
