/*
 * Keeps the fiscal_tasks table in step with the transactions row each task belongs to. record
 * names a task and points its row at it; markStaged, confirm or fail move the task on as its file
 * is written or not; saveAnswer stores the register's reply, clears the row's pointer and may add
 * the sale's automatic slip. Calls that touch more than one table do so in one write transaction
 * through begin and commitOrRollBack, and on failure m_error and m_statement say what went wrong.
 * waiting and documents read the tasks back for callers.
 */
#include "journal/fiscaltasks.h"

#include "journal/autoprints.h"
#include "journal/journalschema.h"

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
// Task states: recorded, then staged, then written once confirmed, then answered; failed ends a
// task that was not written.
const QString stateRecorded = QStringLiteral("recorded");
const QString stateStaged = QStringLiteral("staged");
const QString stateWritten = QStringLiteral("written");
const QString stateFailed = QStringLiteral("failed");
const QString stateAnswered = QStringLiteral("answered");

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}
} // namespace

FiscalTasks::FiscalTasks(const QSqlDatabase &db)
    : m_db(db)
{ }

bool FiscalTasks::exec(QSqlQuery &query)
{
    if (query.exec())
        return true;
    // The message and the statement are kept apart; begin and commitOrRollBack name BEGIN or
    // COMMIT when those fail.
    m_error = query.lastError().text();
    m_statement = query.lastQuery();
    return false;
}

bool FiscalTasks::begin()
{
    m_error.clear();
    m_statement.clear();
    if (JournalSchema::beginWrite(m_db, &m_error))
        return true;
    m_statement = QStringLiteral("BEGIN");
    return false;
}

bool FiscalTasks::commitOrRollBack(bool done)
{
    if (done && m_db.commit())
        return true;
    // An error from an earlier step is kept; only a failed commit with no earlier error takes the
    // connection's message. Rollback runs on any failure.
    if (m_error.isEmpty()) {
        m_error = m_db.lastError().text();
        m_statement = QStringLiteral("COMMIT");
    }
    m_db.rollback();
    return false;
}

std::optional<qint64> FiscalTasks::startRun()
{
    if (!begin())
        return std::nullopt;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO journal_runs (started) VALUES (:at)"));
    q.bindValue(QStringLiteral(":at"), now());
    const bool done = exec(q);
    // lastInsertId is the new run's id; a run of 0 counts as failure and rolls the insert back.
    const qint64 run = done ? q.lastInsertId().toLongLong() : 0;
    if (!commitOrRollBack(done && run > 0))
        return std::nullopt;
    return run;
}

std::optional<QString> FiscalTasks::record(int rowId, Kind kind, const QString &name,
                                           const QString &folder, qint64 totalKop, qint64 run)
{
    // Reset on every call, so m_nameTaken tells only whether this call was refused for its name
    // rather than for a database error.
    m_nameTaken = false;
    if (!begin())
        return std::nullopt;
    // A name the journal knew already (the clock went back) is not taken twice: its answer
    // would be read for the wrong receipt.
    QSqlQuery known(m_db);
    known.prepare(QStringLiteral("SELECT 1 FROM fiscal_tasks WHERE task_name = :name"));
    known.bindValue(QStringLiteral(":name"), name);
    if (!exec(known) || known.next()) {
        // A failed lookup also lands here, but exec has then set m_error, so m_nameTaken stays
        // false; only a found row sets it.
        m_nameTaken = m_error.isEmpty();
        if (m_nameTaken)
            m_error = QStringLiteral("task name %1 was used before").arg(name);
        m_db.rollback();
        return std::nullopt;
    }
    QString previous;
    QSqlQuery row(m_db);
    row.prepare(QStringLiteral("SELECT fiskal_check_fname FROM transactions WHERE id = :id"));
    row.bindValue(QStringLiteral(":id"), rowId);
    bool done = exec(row);
    // previous is the name the row waited for before, returned so that the caller can hand it to
    // fail and point the row back.
    if (done && row.next())
        previous = row.value(0).toString();
    else if (done)
        m_error = QStringLiteral("no journal row %1").arg(rowId), done = false;

    QSqlQuery task(m_db);
    task.prepare(QStringLiteral(
            "INSERT INTO fiscal_tasks (row_id, kind, task_name, folder, created, state, "
            "total_kop, run) VALUES (:row, :kind, :name, :folder, :created, :state, :total, "
            ":run)"));
    task.bindValue(QStringLiteral(":row"), rowId);
    task.bindValue(QStringLiteral(":kind"),
                   kind == Kind::Sale ? QStringLiteral("sale") : QStringLiteral("return"));
    task.bindValue(QStringLiteral(":name"), name);
    task.bindValue(QStringLiteral(":folder"), folder);
    task.bindValue(QStringLiteral(":created"), now());
    task.bindValue(QStringLiteral(":state"), stateRecorded);
    task.bindValue(QStringLiteral(":total"), totalKop);
    // A run of 0 or less is stored as NULL.
    task.bindValue(QStringLiteral(":run"), run > 0 ? QVariant(run) : QVariant());
    done = done && exec(task);

    QSqlQuery point(m_db);
    // The row now waits for this name; saveAnswer later finds the row through it. All three
    // statements commit or roll back together.
    point.prepare(
            QStringLiteral("UPDATE transactions SET fiskal_check_fname = :name WHERE id = :id"));
    point.bindValue(QStringLiteral(":name"), name);
    point.bindValue(QStringLiteral(":id"), rowId);
    done = done && exec(point);
    if (!commitOrRollBack(done))
        return std::nullopt;
    return previous;
}

bool FiscalTasks::markStaged(const QString &name, const QDateTime &fileTime)
{
    m_error.clear();
    m_statement.clear();
    QSqlQuery task(m_db);
    // Only a recorded task becomes staged; the file time is stored in UTC, or NULL when invalid.
    // This runs outside any transaction opened here.
    task.prepare(QStringLiteral("UPDATE fiscal_tasks SET state = :staged, file_time = :at "
                                "WHERE task_name = :name AND state = :recorded"));
    task.bindValue(QStringLiteral(":staged"), stateStaged);
    task.bindValue(QStringLiteral(":at"),
                   fileTime.isValid() ? QVariant(fileTime.toUTC().toString(Qt::ISODateWithMs))
                                      : QVariant());
    task.bindValue(QStringLiteral(":name"), name);
    task.bindValue(QStringLiteral(":recorded"), stateRecorded);
    if (!exec(task))
        return false;
    // No row changed means the name is unknown or its task has moved past recorded; that is
    // reported as an error although the statement ran.
    if (task.numRowsAffected() == 1)
        return true;
    m_error = QStringLiteral("task %1 is not waiting to be written").arg(name);
    return false;
}

bool FiscalTasks::confirm(int rowId, const QString &name, bool printed)
{
    if (!begin())
        return false;
    QSqlQuery task(m_db);
    // Recorded and staged tasks become written; a task already failed or answered is left as it
    // is, yet the row's is_printed is still set and the call succeeds.
    task.prepare(QStringLiteral("UPDATE fiscal_tasks SET state = :written "
                                "WHERE task_name = :name AND state IN (:recorded, :staged)"));
    task.bindValue(QStringLiteral(":written"), stateWritten);
    task.bindValue(QStringLiteral(":name"), name);
    task.bindValue(QStringLiteral(":recorded"), stateRecorded);
    task.bindValue(QStringLiteral(":staged"), stateStaged);
    bool done = exec(task);
    QSqlQuery row(m_db);
    row.prepare(QStringLiteral("UPDATE transactions SET is_printed = :printed WHERE id = :id"));
    row.bindValue(QStringLiteral(":printed"), printed ? 1 : 0);
    row.bindValue(QStringLiteral(":id"), rowId);
    done = done && exec(row);
    return commitOrRollBack(done);
}

bool FiscalTasks::fail(int rowId, const QString &name, const QString &previousName)
{
    if (!begin())
        return false;
    QSqlQuery task(m_db);
    // Marks the task failed whatever its state.
    task.prepare(QStringLiteral("UPDATE fiscal_tasks SET state = :state WHERE task_name = :name"));
    task.bindValue(QStringLiteral(":state"), stateFailed);
    task.bindValue(QStringLiteral(":name"), name);
    bool done = exec(task);
    QSqlQuery row(m_db);
    // The row goes back to the previous name only while it still points at this task, so a row
    // that moved on to a later task keeps it.
    row.prepare(QStringLiteral("UPDATE transactions SET fiskal_check_fname = :previous "
                               "WHERE id = :id AND fiskal_check_fname = :name"));
    row.bindValue(QStringLiteral(":previous"), previousName);
    row.bindValue(QStringLiteral(":id"), rowId);
    row.bindValue(QStringLiteral(":name"), name);
    done = done && exec(row);
    return commitOrRollBack(done);
}

std::optional<QList<FiscalTasks::Waiting>> FiscalTasks::waiting()
{
    m_error.clear();
    m_statement.clear();
    QList<Waiting> out;
    QSqlQuery tasks(m_db);
    // Tasks neither answered nor failed, oldest created first, with id breaking ties.
    tasks.prepare(
            QStringLiteral("SELECT task_name, folder, row_id, state, created, kind, run, file_time "
                           "FROM fiscal_tasks WHERE state IN ('recorded', 'staged', 'written') "
                           "ORDER BY created, id"));
    if (!exec(tasks))
        return std::nullopt;
    while (tasks.next()) {
        Waiting w;
        w.name = tasks.value(0).toString();
        w.folder = tasks.value(1).toString();
        w.rowId = tasks.value(2).toInt();
        // Both flags come from one state column, so at most one is true; a recorded task has
        // neither.
        w.confirmed = tasks.value(3).toString() == stateWritten;
        w.staged = tasks.value(3).toString() == stateStaged;
        // An empty or NULL time parses to an invalid QDateTime, as does file_time for a task never
        // staged.
        w.created = QDateTime::fromString(tasks.value(4).toString(), Qt::ISODateWithMs);
        w.sale = tasks.value(5).toString() == QLatin1String("sale");
        w.run = tasks.value(6).toLongLong();
        w.fileTime = QDateTime::fromString(tasks.value(7).toString(), Qt::ISODateWithMs);
        out.append(w);
    }
    // Rows that wait for a task recorded before the table existed, oldest first. Read through
    // the index of waiting rows and sorted here: ordered by id in SQL, the whole table is read.
    QSqlQuery rows(m_db);
    rows.prepare(QStringLiteral(
            "SELECT id, fiskal_check_fname FROM transactions t WHERE fiskal_check_fname <> '' "
            "AND NOT EXISTS (SELECT 1 FROM fiscal_tasks f WHERE f.task_name = "
            "t.fiskal_check_fname)"));
    if (!exec(rows))
        return std::nullopt;
    QMap<qint64, QString> older;
    while (rows.next())
        older.insert(rows.value(0).toLongLong(), rows.value(1).toString());
    // Added after the recorded tasks; every field but name and rowId keeps its default.
    for (auto it = older.cbegin(); it != older.cend(); ++it) {
        Waiting w;
        w.name = it.value();
        w.rowId = int(it.key());
        out.append(w);
    }
    return out;
}

std::optional<QList<FiscalTasks::Document>> FiscalTasks::documents(int rowId)
{
    m_error.clear();
    m_statement.clear();
    QSqlQuery q(m_db);
    // Every task of the row, failed ones included, in the order they were recorded.
    q.prepare(QStringLiteral("SELECT kind, created, answered, fiskal_mark, fiskal_doc_id, state "
                             "FROM fiscal_tasks WHERE row_id = :row ORDER BY id"));
    q.bindValue(QStringLiteral(":row"), rowId);
    if (!exec(q))
        return std::nullopt;
    QList<Document> out;
    while (q.next()) {
        Document d;
        // Any kind other than 'return' reads as a sale.
        d.kind = q.value(0).toString() == QLatin1String("return") ? Kind::Return : Kind::Sale;
        d.created = QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs);
        d.answered = QDateTime::fromString(q.value(2).toString(), Qt::ISODateWithMs);
        d.mark = q.value(3).toString();
        d.docId = q.value(4).toString();
        d.failed = q.value(5).toString() == stateFailed;
        out << d;
    }
    return out;
}

std::optional<FiscalTasks::Document> FiscalTasks::latestSale(const QList<Document> &documents)
{
    // Walks from the newest, so for sale, return, sale, all answered, the third is returned; a
    // sale without an answer time is skipped.
    for (auto it = documents.crbegin(); it != documents.crend(); ++it) {
        if (it->kind == Kind::Sale && it->answered.isValid())
            return *it;
    }
    return std::nullopt;
}

FiscalTasks::Saved FiscalTasks::saveAnswer(const QString &name, const QString &docId,
                                           const QString &mark, bool autoSlip)
{
    Saved saved;
    if (!begin())
        return saved;
    QSqlQuery task(m_db);
    task.prepare(QStringLiteral("SELECT kind FROM fiscal_tasks WHERE task_name = :name"));
    task.bindValue(QStringLiteral(":name"), name);
    bool done = exec(task);
    QString kind;
    // kind stays empty for a name the table lacks, such as the older rows waiting lists; then only
    // the row is updated and is_printed is left alone.
    if (done && task.next())
        kind = task.value(0).toString();

    // The row that waits for this task; a row that has moved on to a later task keeps waiting
    // for that one. Through the index of waiting rows.
    QSqlQuery row(m_db);
    row.prepare(QStringLiteral("SELECT id FROM transactions "
                               "WHERE fiskal_check_fname = :name AND fiskal_check_fname <> ''"));
    row.bindValue(QStringLiteral(":name"), name);
    done = done && exec(row);
    if (done && row.next())
        saved.rowId = row.value(0).toInt();

    if (!kind.isEmpty()) {
        QSqlQuery answered(m_db);
        answered.prepare(QStringLiteral(
                "UPDATE fiscal_tasks SET state = :state, answered = :at, fiskal_mark = :mark, "
                "fiskal_doc_id = :doc WHERE task_name = :name AND state <> :state"));
        answered.bindValue(QStringLiteral(":state"), stateAnswered);
        answered.bindValue(QStringLiteral(":at"), now());
        answered.bindValue(QStringLiteral(":mark"), mark);
        answered.bindValue(QStringLiteral(":doc"), docId);
        answered.bindValue(QStringLiteral(":name"), name);
        done = done && exec(answered);
    }
    if (saved.rowId) {
        QSqlQuery update(m_db);
        // The answer tells what the register printed: a sale is printed, a return undoes it.
        const QString printed = kind.isEmpty()
                ? QString()
                : QStringLiteral(", is_printed = %1").arg(kind == QLatin1String("sale") ? 1 : 0);
        update.prepare(QStringLiteral("UPDATE transactions SET fiskal_mark = :mark, "
                                      "fiskal_doc_id = :doc, fiskal_check_fname = ''%1 "
                                      "WHERE id = :id")
                               .arg(printed));
        update.bindValue(QStringLiteral(":mark"), mark);
        update.bindValue(QStringLiteral(":doc"), docId);
        update.bindValue(QStringLiteral(":id"), *saved.rowId);
        done = done && exec(update);
        // A slip goes with a sale: a return's document number on a sale slip would be false.
        if (done && autoSlip && kind != QLatin1String("return")) {
            AutoPrints slips(m_db);
            // The slip entry is added on the same connection inside this transaction, so it is
            // stored only when the answer is; an unknown kind still gets a slip, since only
            // 'return' is excluded.
            done = slips.add(*saved.rowId, AutoPrints::What::Slip);
            if (!done)
                m_error = slips.lastError();
        }
    }
    saved.committed = commitOrRollBack(done);
    // On rollback rowId is cleared, so a caller never acts on a row whose answer was not stored.
    if (!saved.committed)
        saved.rowId.reset();
    return saved;
}
