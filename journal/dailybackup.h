#pragma once

#include "journal/journalbackups.h"

#include <QDateTime>
#include <QString>

// The day's copy of the journal, written by the worker between its passes: a copy takes seconds
// on a large journal, and the worker is the thread that may spend them (the window never waits
// on it). A copy that failed is tried again an hour later, not at every pass.
class DailyBackup
{
public:
    // What the health line shows: the newest copy, and why the latest attempt failed.
    struct State
    {
        QDateTime at;
        QString path;
        QString error;
        bool operator==(const State &o) const
        {
            return at == o.at && path == o.path && error == o.error;
        }
    };

    explicit DailyBackup(const QString &journalFile);

    // Writes the day's copy unless there is one of today's date already; keep 0 writes none. No
    // copy is ever removed: they are fiscal records. True when the state changed.
    bool step(int keep, const QDateTime &now);
    State state() const { return m_state; }

private:
    JournalBackups m_backups;
    bool m_looked = false;
    State m_state;
    QDateTime m_retryAt;
};
