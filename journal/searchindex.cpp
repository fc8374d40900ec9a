/*
 * Keeps an SQLite fts5 index over the journal's client names (transactions.fio_from_to), with
 * trigram tokens, fed by a trigger on each insert. ensure() creates and fills it once, and clear()
 * empties it along with the journal. phrase() turns a search text into a quoted fts5 phrase.
 */
#include "journal/searchindex.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {
// On failure the driver's error text goes to reason, when one is given.
bool run(QSqlDatabase &db, const QString &statement, QString *reason)
{
    QSqlQuery q(db);
    if (q.exec(statement))
        return true;
    if (reason)
        *reason = q.lastError().text();
    return false;
}
} // namespace

bool SearchIndex::exists(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :name"));
    q.bindValue(QStringLiteral(":name"), QString::fromLatin1(table));
    return q.exec() && q.next();
}

bool SearchIndex::ensure(QSqlDatabase &db)
{
    const QString trigger
            = QStringLiteral("CREATE TRIGGER IF NOT EXISTS journal_search_add AFTER INSERT ON "
                             "transactions BEGIN INSERT INTO journal_search(rowid, clients) "
                             "VALUES (new.id, new.fio_from_to); END");
    QString reason;
    if (exists(db)) // the trigger goes with the rows' table when the journal is cleared
        return run(db, trigger, &reason);
    // One savepoint: no row may come in between the filling and the trigger.
    bool done = run(db, QStringLiteral("SAVEPOINT search_index"), &reason);
    done = done
            && run(db,
                   QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS journal_search USING "
                                  "fts5(clients, tokenize = 'trigram')"),
                   &reason)
            && run(db,
                   QStringLiteral("INSERT INTO journal_search(rowid, clients) SELECT id, "
                                  "fio_from_to FROM transactions"),
                   &reason)
            && run(db, trigger, &reason);
    if (done && run(db, QStringLiteral("RELEASE search_index"), &reason))
        return true;
    // Any failed step undoes all the savepoint's work, so a half-filled index without its trigger
    // is never left behind.
    run(db, QStringLiteral("ROLLBACK TO search_index"), nullptr);
    run(db, QStringLiteral("RELEASE search_index"), nullptr);
    qWarning().noquote() << "Поиск по именам без индекса:" << reason;
    return false;
}

bool SearchIndex::clear(QSqlDatabase &db, QString *reason)
{
    // With no index table there is nothing to empty, and that counts as success.
    return !exists(db) || run(db, QStringLiteral("DELETE FROM journal_search"), reason);
}

QString SearchIndex::phrase(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Trigram tokens are three characters long, so shorter text cannot match and gives an empty
    // phrase.
    if (trimmed.size() < 3)
        return QString();
    QString quoted = trimmed;
    // Doubled quotes stay literal inside an fts5 string; for example, ab"c becomes "ab""c".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
