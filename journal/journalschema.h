#pragma once

#include <QSqlDatabase>
#include <QString>

// The journal's versions. The journal carries its version in PRAGMA user_version; each table or
// index a version adds beside the transactions table is created by one numbered step, run in a
// transaction when the journal is opened, from the version found up to the current one. Version
// 1 is the journal of the first release: the transactions table and its three indexes.
class JournalSchema
{
public:
    static constexpr int currentVersion = 6;

    enum class Outcome {
        Current, // at the current version (after the steps that were due)
        Newer, // written by a newer program: to be used read-only
        Failed, // a step failed and was rolled back; the journal keeps its version
    };

    struct Result
    {
        Outcome outcome = Outcome::Failed;
        int version = 0; // the version the journal is at now
        QString reason;
    };

    // The version the journal carries; -1 when it cannot be read.
    static int version(const QSqlDatabase &db);
    // Runs the steps from the journal's version to the current one. The transactions table and
    // its indexes (version 1) must exist already.
    static Result upgrade(QSqlDatabase &db);
    // Begins a transaction that writes. It takes the write lock at once: a transaction that read
    // first and wants to write later fails at once, without waiting, when another connection
    // wrote in between.
    static bool beginWrite(QSqlDatabase &db, QString *reason = nullptr);
    // Empties every table beside transactions, but for the record of the Contact operations
    // taken, whose rows it marks as gone (0); part of clearing the journal, in its transaction.
    static bool clearStateTables(QSqlDatabase &db, QString *reason);
};
