#pragma once

#include <QDateTime>
#include <QString>

class JournalStore;

// Clearing the journal keeps what it held: a copy is made first with VACUUM INTO, which is whole
// and consistent while other connections work (a file copy can miss what is still in the WAL),
// and under the clearing connection's write lock, so that no operation comes in between.
class JournalBackup
{
public:
    struct Outcome
    {
        bool cleared = false;
        QString backup; // the copy's path
        QString reason; // why nothing was cleared
    };

    // The copy's name beside journalFile: "<name>-yyyyMMdd-hhmmss.sqlite", with "-2", "-3"… when
    // that is taken.
    static QString nameFor(const QString &journalFile, const QDateTime &at);
    // Writes a copy of journalFile to target on a connection of its own; empty on success,
    // otherwise why not (a partial copy removed).
    static QString write(const QString &journalFile, const QString &target);
    // Copies the journal of journal beside it, then empties every table, in one write lock. A
    // journal not open (null) or a copy that failed leaves everything as it was.
    static Outcome backUpAndClear(JournalStore *journal);
};
