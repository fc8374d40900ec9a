#include "journal/journalschema.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {
// The statements of each step; step N brings the journal from version N-1 to N.
QStringList stepStatements(int step)
{
    switch (step) {
    case 1:
        // The transactions table and its indexes exist before the steps run.
        return {};
    case 2:
        return {
                // Every fiscal receipt task, recorded before its file is written.
                QStringLiteral("CREATE TABLE fiscal_tasks("
                               "id INTEGER PRIMARY KEY AUTOINCREMENT,"
                               "row_id INTEGER NOT NULL,"
                               "kind TEXT NOT NULL,"
                               "task_name TEXT NOT NULL UNIQUE,"
                               "folder TEXT NOT NULL,"
                               "created TEXT NOT NULL,"
                               "state TEXT NOT NULL,"
                               "answered TEXT,"
                               "fiskal_mark TEXT,"
                               "fiskal_doc_id TEXT,"
                               "total_kop INTEGER)"),
                QStringLiteral("CREATE INDEX fiscal_tasks_waiting ON fiscal_tasks (created) "
                               "WHERE state = 'written'"),
                QStringLiteral("CREATE INDEX fiscal_tasks_row ON fiscal_tasks (row_id)"),
                // The Contact operations taken, known by the SHA-256 of their file's bytes.
                QStringLiteral("CREATE TABLE contact_operations("
                               "sha256 BLOB PRIMARY KEY,"
                               "row_id INTEGER NOT NULL,"
                               "taken TEXT NOT NULL)"),
        };
    case 3:
        return {
                // What is to be printed without the cashier: a new operation's fiscal receipt,
                // an answered receipt's slip; kept so that a crash or an outage neither loses
                // nor repeats one.
                QStringLiteral("CREATE TABLE auto_prints("
                               "id INTEGER PRIMARY KEY AUTOINCREMENT,"
                               "row_id INTEGER NOT NULL,"
                               "what TEXT NOT NULL,"
                               "state TEXT NOT NULL,"
                               "changed TEXT NOT NULL,"
                               "folder TEXT,"
                               "task_name TEXT)"),
                QStringLiteral("CREATE INDEX auto_prints_state ON auto_prints (what, state, id)"),
                QStringLiteral("CREATE INDEX auto_prints_row ON auto_prints (row_id)"),
                // Tasks are recorded before their file and confirmed after it: both wait.
                QStringLiteral("CREATE INDEX fiscal_tasks_open ON fiscal_tasks (state, created)"),
        };
    case 4:
        return {
                // Each start of the program: what a crash left is told by the run that recorded
                // it, never by wall-clock times, which can go back.
                QStringLiteral("CREATE TABLE journal_runs("
                               "id INTEGER PRIMARY KEY AUTOINCREMENT,"
                               "started TEXT NOT NULL)"),
                // The run that recorded a task, and when its file was written by the clock of
                // the file system that holds it (an answer older than that is not its answer).
                QStringLiteral("ALTER TABLE fiscal_tasks ADD COLUMN run INTEGER"),
                QStringLiteral("ALTER TABLE fiscal_tasks ADD COLUMN file_time TEXT"),
                // What the desk knows of its surroundings between runs (the shared folder was a
                // mounted share).
                QStringLiteral("CREATE TABLE desk_state("
                               "key TEXT PRIMARY KEY,"
                               "value TEXT NOT NULL)"),
        };
    case 5:
        return {
                // The journal's own random name, also kept in a file beside it: a -wal file of
                // another journal, or a journal emptied behind the program's back, is told by it.
                // It survives clearing: the journal stays the same one.
                QStringLiteral("CREATE TABLE journal_identity(id TEXT NOT NULL)"),
                QStringLiteral("INSERT INTO journal_identity(id) "
                               "VALUES (lower(hex(randomblob(16))))"),
        };
    case 6:
        return {
                // Operations journaled but not to be printed without the cashier: an amount that
                // is not plainly one (its problem, as written, and the total a receipt would
                // carry, NULL when it cannot be read), or a Contact operation the journal has
                // already (same_as: its row, 0 when that row was cleared).
                QStringLiteral("CREATE TABLE held_rows("
                               "row_id INTEGER PRIMARY KEY,"
                               "amount_text TEXT,"
                               "amount_problem TEXT,"
                               "total_kop INTEGER,"
                               "same_as INTEGER,"
                               "held TEXT NOT NULL)"),
                // A Contact operation is also known by its reference, amount and date: the same
                // operation in a file of other bytes is not printed twice.
                QStringLiteral("ALTER TABLE contact_operations ADD COLUMN reference TEXT"),
                QStringLiteral("ALTER TABLE contact_operations ADD COLUMN amount_kop INTEGER"),
                QStringLiteral("ALTER TABLE contact_operations ADD COLUMN day TEXT"),
                QStringLiteral("UPDATE contact_operations SET "
                               "reference = (SELECT t.alter_control FROM transactions t "
                               "WHERE t.id = contact_operations.row_id), "
                               "amount_kop = (SELECT CAST(round(t.summa * 100) AS INTEGER) "
                               "FROM transactions t WHERE t.id = contact_operations.row_id), "
                               "day = (SELECT substr(t.datetime, 1, 10) FROM transactions t "
                               "WHERE t.id = contact_operations.row_id)"),
                QStringLiteral("CREATE INDEX contact_operations_reference ON contact_operations "
                               "(reference, amount_kop, day)"),
        };
    default:
        return {};
    }
}

// Tables a step added, emptied with the journal. The Contact operations taken are kept, their
// rows marked gone: a file that could not be removed, or the same operation again, must not be
// printed anew after the journal was cleared.
const QStringList stateTables = {QStringLiteral("fiscal_tasks"), QStringLiteral("auto_prints"),
                                 QStringLiteral("held_rows")};

bool run(QSqlDatabase &db, const QString &statement, QString *reason)
{
    QSqlQuery q(db);
    if (q.exec(statement))
        return true;
    *reason = q.lastError().text() + QStringLiteral(" (") + statement + QLatin1Char(')');
    return false;
}
} // namespace

bool JournalSchema::beginWrite(QSqlDatabase &db, QString *reason)
{
    QSqlQuery begin(db);
    if (begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return true;
    if (reason)
        *reason = begin.lastError().text();
    return false;
}

int JournalSchema::version(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

JournalSchema::Result JournalSchema::upgrade(QSqlDatabase &db)
{
    Result result;
    result.version = version(db);
    if (result.version < 0) {
        result.reason = QStringLiteral("the journal's version cannot be read");
        return result;
    }
    if (result.version > currentVersion) {
        result.outcome = Outcome::Newer;
        return result;
    }
    // A journal of the first release carries no version: it is at version 1 in all but name.
    for (int step = qMax(result.version, 0) + 1; step <= currentVersion; ++step) {
        if (!beginWrite(db, &result.reason)) {
            return result;
        }
        QString reason;
        bool done = true;
        for (const QString &statement : stepStatements(step))
            done = done && run(db, statement, &reason);
        done = done && run(db, QStringLiteral("PRAGMA user_version = %1").arg(step), &reason);
        if (!done || !db.commit()) {
            if (reason.isEmpty())
                reason = db.lastError().text();
            db.rollback();
            qCritical() << "JournalSchema::upgrade"
                        << "step" << step << reason;
            result.reason = reason;
            return result;
        }
        result.version = step;
    }
    result.outcome = Outcome::Current;
    return result;
}

bool JournalSchema::clearStateTables(QSqlDatabase &db, QString *reason)
{
    for (const QString &table : stateTables) {
        if (!run(db, QStringLiteral("DELETE FROM %1").arg(table), reason))
            return false;
    }
    return run(db, QStringLiteral("UPDATE contact_operations SET row_id = 0"), reason);
}
