/*
 * Keeps the auto_prints table, one entry per receipt or slip to be printed without the cashier,
 * and moves entries between the states due, held, approved, sending, staged, sent and declined,
 * mostly with single UPDATE statements on the store's connection. settle is the only method that
 * opens and commits a transaction of its own; add joins the caller's open one. Each query method
 * first clears m_error, and exec stores the failing statement's text with the driver's message, so
 * lastError speaks only of the latest call.
 */
#include "journal/autoprints.h"

#include "journal/journalschema.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
// The words stored in the kind and state columns; every auto_prints query binds them as
// parameters, so their spelling lives only here.
const QString receipt = QStringLiteral("receipt");
const QString slip = QStringLiteral("slip");
const QString due = QStringLiteral("due");
const QString held = QStringLiteral("held");
const QString approvedState = QStringLiteral("approved");
const QString declined = QStringLiteral("declined");
const QString sent = QStringLiteral("sent");
const QString sending = QStringLiteral("sending");
const QString staged = QStringLiteral("staged");

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}
} // namespace

AutoPrints::AutoPrints(const QSqlDatabase &db)
    : m_db(db)
{ }

bool AutoPrints::exec(QSqlQuery &query)
{
    if (query.exec())
        return true;
    // The statement text is appended in parentheses after the driver's message, so a logged error
    // shows which query failed.
    m_error = query.lastError().text() + QStringLiteral(" (") + query.lastQuery()
            + QLatin1Char(')');
    return false;
}

std::optional<bool> AutoPrints::anyOpen(What what)
{
    m_error.clear();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM auto_prints WHERE what = :what AND "
                             "state IN (:due, :held, :approved, :sending, :staged))"));
    q.bindValue(QStringLiteral(":what"), what == What::Receipt ? receipt : slip);
    q.bindValue(QStringLiteral(":due"), due);
    q.bindValue(QStringLiteral(":held"), held);
    q.bindValue(QStringLiteral(":approved"), approvedState);
    q.bindValue(QStringLiteral(":sending"), sending);
    q.bindValue(QStringLiteral(":staged"), staged);
    // A failed query or an empty result gives nullopt rather than false; AutoPrinter::step then
    // treats the kind as open and lets the step itself report the failure. Declined and sent
    // entries are not in the list, so they never count as open.
    if (!exec(q) || !q.next())
        return std::nullopt;
    return q.value(0).toBool();
}

bool AutoPrints::add(int rowId, What what)
{
    m_error.clear();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO auto_prints (row_id, what, state, changed) "
                             "VALUES (:row, :what, :state, :at)"));
    q.bindValue(QStringLiteral(":row"), rowId);
    q.bindValue(QStringLiteral(":what"), what == What::Receipt ? receipt : slip);
    // A receipt starts due so that settle can count it towards a burst; a slip skips that and
    // starts approved.
    q.bindValue(QStringLiteral(":state"), what == What::Receipt ? due : approvedState);
    q.bindValue(QStringLiteral(":at"), now());
    return exec(q);
}

std::optional<AutoPrints::Held> AutoPrints::settle(int threshold)
{
    m_error.clear();
    // Counting, moving and reading the held entries share one transaction, so a receipt added
    // between the count and the move cannot be moved without being counted.
    if (!JournalSchema::beginWrite(m_db, &m_error))
        return std::nullopt;
    QSqlQuery count(m_db);
    count.prepare(
            QStringLiteral("SELECT count(*) FROM auto_prints WHERE what = :what AND state = :due"));
    count.bindValue(QStringLiteral(":what"), receipt);
    count.bindValue(QStringLiteral(":due"), due);
    // When the count fails, done stays false and every later step is skipped through done &&, so
    // the transaction rolls back with m_error set.
    bool done = exec(count) && count.next();
    const int fresh = done ? count.value(0).toInt() : 0;

    QSqlQuery move(m_db);
    move.prepare(QStringLiteral("UPDATE auto_prints SET state = :to, changed = :at "
                                "WHERE what = :what AND state = :due"));
    // The whole due batch goes one way: with threshold 20, 20 due receipts are all approved, while
    // 21 are all held.
    move.bindValue(QStringLiteral(":to"), fresh > threshold ? held : approvedState);
    move.bindValue(QStringLiteral(":at"), now());
    move.bindValue(QStringLiteral(":what"), receipt);
    move.bindValue(QStringLiteral(":due"), due);
    done = done && (fresh == 0 || exec(move));

    Held out;
    QSqlQuery waiting(m_db);
    // Counts every held receipt, including those an earlier unanswered burst left, so the cashier
    // is asked about them again.
    waiting.prepare(QStringLiteral("SELECT count(*), max(row_id) FROM auto_prints "
                                   "WHERE what = :what AND state = :held"));
    waiting.bindValue(QStringLiteral(":what"), receipt);
    waiting.bindValue(QStringLiteral(":held"), held);
    done = done && exec(waiting) && waiting.next();
    if (done) {
        out.count = waiting.value(0).toInt();
        // With no held entries max() is NULL, which reads as 0, so lastRowId is 0 whenever count
        // is 0.
        out.lastRowId = waiting.value(1).toInt();
    }
    if (done && m_db.commit())
        return out;
    // A failed commit leaves m_error empty, so the connection's error is taken instead; rollback
    // runs for either kind of failure.
    if (m_error.isEmpty())
        m_error = m_db.lastError().text();
    m_db.rollback();
    return std::nullopt;
}

bool AutoPrints::decide(bool print, int lastRowId)
{
    m_error.clear();
    QSqlQuery q(m_db);
    // Only held receipts up to lastRowId change: one held after the question was asked has a
    // larger row id and stays held for the next question. The call succeeds even when no row
    // matched.
    q.prepare(QStringLiteral("UPDATE auto_prints SET state = :to, changed = :at "
                             "WHERE what = :what AND state = :held AND row_id <= :last"));
    q.bindValue(QStringLiteral(":to"), print ? approvedState : declined);
    q.bindValue(QStringLiteral(":at"), now());
    q.bindValue(QStringLiteral(":what"), receipt);
    q.bindValue(QStringLiteral(":held"), held);
    q.bindValue(QStringLiteral(":last"), lastRowId);
    return exec(q);
}

std::optional<QList<AutoPrints::Entry>> AutoPrints::approvedReceipts()
{
    m_error.clear();
    QSqlQuery done(m_db);
    // Before listing, approved receipts whose row already has a written or answered fiscal task
    // become sent, so a receipt printed by hand or before a crash is not printed again.
    done.prepare(QStringLiteral(
            "UPDATE auto_prints SET state = :sent, changed = :at WHERE what = :what AND "
            "state = :approved AND EXISTS (SELECT 1 FROM fiscal_tasks f WHERE f.row_id = "
            "auto_prints.row_id AND f.state IN ('written', 'answered'))"));
    done.bindValue(QStringLiteral(":sent"), sent);
    done.bindValue(QStringLiteral(":at"), now());
    done.bindValue(QStringLiteral(":what"), receipt);
    done.bindValue(QStringLiteral(":approved"), approvedState);
    if (!exec(done))
        return std::nullopt;
    return approved(What::Receipt);
}

std::optional<QList<AutoPrints::Entry>> AutoPrints::approvedSlips()
{
    m_error.clear();
    return approved(What::Slip);
}

std::optional<QList<AutoPrints::Entry>> AutoPrints::approved(What what)
{
    // A row whose task is recorded and not yet confirmed waits: it is being written, or a crash
    // left it and the answer pass decides whether the register has it.
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT id, row_id FROM auto_prints a WHERE what = :what AND "
                             "state = :approved AND NOT EXISTS (SELECT 1 FROM fiscal_tasks f "
                             "WHERE f.row_id = a.row_id AND f.state IN ('recorded', 'staged')) "
                             "ORDER BY id"));
    q.bindValue(QStringLiteral(":what"), what == What::Receipt ? receipt : slip);
    q.bindValue(QStringLiteral(":approved"), approvedState);
    if (!exec(q))
        return std::nullopt;
    QList<Entry> out;
    // folder and taskName stay empty here; only sendingSlips fills them.
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toInt(), QString(), QString()});
    return out;
}

// Moves one entry by id whatever its current state; an id that matches no row still returns true.
bool AutoPrints::setState(int id, const QString &state)
{
    m_error.clear();
    QSqlQuery q(m_db);
    q.prepare(
            QStringLiteral("UPDATE auto_prints SET state = :state, changed = :at WHERE id = :id"));
    q.bindValue(QStringLiteral(":state"), state);
    q.bindValue(QStringLiteral(":at"), now());
    q.bindValue(QStringLiteral(":id"), id);
    return exec(q);
}

bool AutoPrints::markSending(int id, const QString &folder, const QString &taskName)
{
    m_error.clear();
    QSqlQuery q(m_db);
    // Folder, name and state change in one statement, so an entry in the sending state always
    // carries the name settleSending needs to look for its file.
    q.prepare(QStringLiteral("UPDATE auto_prints SET state = :state, changed = :at, "
                             "folder = :folder, task_name = :name WHERE id = :id"));
    q.bindValue(QStringLiteral(":state"), sending);
    q.bindValue(QStringLiteral(":at"), now());
    q.bindValue(QStringLiteral(":folder"), folder);
    q.bindValue(QStringLiteral(":name"), taskName);
    q.bindValue(QStringLiteral(":id"), id);
    return exec(q);
}

std::optional<QList<AutoPrints::Entry>> AutoPrints::sendingSlips()
{
    m_error.clear();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT id, row_id, folder, task_name, state FROM auto_prints "
                             "WHERE what = :what AND state IN (:sending, :staged) ORDER BY id"));
    q.bindValue(QStringLiteral(":what"), slip);
    q.bindValue(QStringLiteral(":sending"), sending);
    q.bindValue(QStringLiteral(":staged"), staged);
    if (!exec(q))
        return std::nullopt;
    QList<Entry> out;
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
                    q.value(3).toString(), q.value(4).toString() == staged});
    return out;
}

bool AutoPrints::markStaged(int id)
{
    return setState(id, staged);
}

bool AutoPrints::markSent(int id)
{
    return setState(id, sent);
}

bool AutoPrints::approveAgain(int id)
{
    return setState(id, approvedState);
}
