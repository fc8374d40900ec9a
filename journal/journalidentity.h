#pragma once

#include <QSqlDatabase>
#include <QString>

// The journal's identity: a random id the journal carries (table journal_identity) and the same
// id in a small file beside it ("db_local.sqlite.id"). The file outlives the journal's content:
// it says that a journal was here and which one, when the journal itself can no longer say.
class JournalIdentity
{
public:
    static QString fileFor(const QString &journalFile);
    // The id the journal carries; empty when it has none (a journal of an earlier version) or
    // it cannot be read.
    static QString read(const QSqlDatabase &db);
    // The id the file beside journalFile holds; empty when there is no such file.
    static QString readFile(const QString &journalFile);
    // Writes the file whole or not at all; empty on success, otherwise why not.
    static QString writeFile(const QString &journalFile, const QString &id);
    // Writes the file when it does not hold the journal's id yet.
    static void remember(const QSqlDatabase &db, const QString &journalFile);
};
