#pragma once

#include <QSqlDatabase>
#include <QString>

// The clients' names of every journal row in a full-text table of trigrams (SQLite's FTS5), so
// that a part of a name is found in a large journal at once, Cyrillic without regard to case
// (which LIKE does not do). A trigger keeps it filled as rows come. Where the SQLite at hand
// has no FTS5 the table is missing and a search reads the names themselves.
class SearchIndex
{
public:
    static constexpr const char *table = "journal_search";

    // Creates the table, fills it from the rows there and adds the trigger, when missing; inside
    // a transaction of the caller or on its own. False, the reason logged, when it could not.
    static bool ensure(QSqlDatabase &db);
    static bool exists(const QSqlDatabase &db);
    // Empties it, with the journal.
    static bool clear(QSqlDatabase &db, QString *reason);
    // A phrase for MATCH that finds text anywhere in a name; empty when text is too short for
    // trigrams (under three characters).
    static QString phrase(const QString &text);
};
