/*
 * Times a loop of single-row transactions on a scratch SQLite connection set up like the journal,
 * then removes the connection and the file along with its write-ahead-log sidecars.
 */
#include "commitprobe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
std::optional<double> measure(QSqlDatabase &db, int rows, QString *reason)
{
    const auto failed = [reason](const QString &why) {
        *reason = why;
        return std::optional<double>();
    };
    if (!db.open())
        return failed(db.lastError().text());
    // The pragmas the journal opens with.
    for (const QString &statement :
         {QStringLiteral("PRAGMA journal_mode = WAL"), QStringLiteral("PRAGMA synchronous = FULL"),
          QStringLiteral("CREATE TABLE probe(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "tr_id integer, command text)")}) {
        QSqlQuery q(db);
        if (!q.exec(statement))
            return failed(q.lastError().text());
    }
    // Every row carries a 600-character payload, so each commit writes a row of fixed size.
    const QString command(600, QLatin1Char('x'));
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT INTO probe (tr_id, command) VALUES (:tr, :cmd)")))
        return failed(insert.lastError().text());
    QElapsedTimer clock;
    clock.start();
    // Each row gets its own transaction and commit, which with synchronous FULL waits for the disk
    // every time.
    for (int i = 0; i < rows; ++i) {
        if (!db.transaction())
            return failed(db.lastError().text());
        insert.bindValue(QStringLiteral(":tr"), i);
        insert.bindValue(QStringLiteral(":cmd"), command);
        if (!insert.exec())
            return failed(insert.lastError().text());
        if (!db.commit())
            return failed(db.lastError().text());
    }
    const qint64 ns = clock.nsecsElapsed();
    // For example, 1000 rows in 2.5e9 ns give 400 commits per second.
    return ns > 0 ? std::optional<double>(rows * 1e9 / double(ns)) : std::nullopt;
}
} // namespace

std::optional<double> CommitProbe::rate(const QString &file, int rows, QString *reason)
{
    const QString name = QStringLiteral("bench-commit-probe");
    std::optional<double> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        result = measure(db, rows, reason);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    return result;
}
