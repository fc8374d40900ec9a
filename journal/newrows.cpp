/*
 * Writes new journal rows on one connection. insertAll opens a write transaction, checks each row
 * with isTaken and writes it with insertRow. insertRow also stores a Contact file's identity,
 * looks for an earlier row of the same operation, and then either holds the row or adds its print
 * entry. The first failure stops the loop, clears the holds and rolls back, so a batch is
 * committed whole or not at all. Failures and holds belong to the latest call and are read
 * afterwards through failures() and holds().
 */
#include "journal/newrows.h"

#include "journal/autoprints.h"
#include "journal/journalschema.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
const QLatin1String unistreamName("Unistream");
const QLatin1String contactName("Contact");

// A text bound as its UTF-8 bytes, for a placeholder read as "CAST(:name AS TEXT)" (the
// journal's encoding is UTF-8): bound as UTF-16, as Qt binds a string, SQLite takes a U+FEFF at
// the start for a byte-order mark and drops it.
QVariant utf8(const QString &text)
{
    // The CAST in the statement makes SQLite take these bytes as TEXT, so the column holds text
    // rather than a blob.
    return QVariant(text.toUtf8());
}
} // namespace

NewRows::NewRows(const QSqlDatabase &db)
    : m_db(db)
{ }

bool NewRows::exec(QSqlQuery &query)
{
    if (query.exec())
        return true;
    // Each failed statement is appended with the text it ran, so one call can leave several
    // failures, in order.
    m_failures.append({query.lastError().text(), query.executedQuery()});
    return false;
}

std::optional<QList<int>> NewRows::insertAll(const QList<Row> &rows, bool autoPrint, bool skipTaken)
{
    // Cleared at every call, so failures() and holds() describe only this batch.
    m_failures.clear();
    m_holds.clear();
    // Every row, the identity of its Contact file and its print entry go in together, or
    // nothing does.
    QString reason;
    // The taken checks run inside the same transaction as the inserts. A second row of the batch
    // with the same file or transfer therefore sees the first one's insert and is skipped.
    if (!JournalSchema::beginWrite(m_db, &reason)) {
        m_failures.append({reason, QStringLiteral("BEGIN IMMEDIATE")});
        return std::nullopt;
    }
    QList<int> ids;
    bool done = true;
    for (const Row &row : rows) {
        // Without skipTaken every row counts as new: taken stays false and passes the has_value
        // check.
        std::optional<bool> taken = false;
        if (skipTaken)
            taken = isTaken(row.info);
        // A lookup that could not be made (none) ends the batch as a failure, not as a skip.
        done = taken.has_value();
        if (!done)
            break;
        if (*taken) {
            // A taken row keeps its place as 0, so ids lines up with rows. Rows A, B (taken), C
            // give, say, [5, 0, 6].
            ids << 0;
            continue;
        }
        const std::optional<int> id = insertRow(row.info, row.day, autoPrint);
        done = id.has_value();
        if (!done)
            break;
        ids << *id;
    }
    // An empty list never enters the loop: done stays true and the empty transaction commits,
    // returning an empty list.
    if (done && m_db.commit())
        return ids;
    // Holds of rows that were rolled back are dropped, so holds() never names a row the journal
    // does not have.
    m_holds.clear();
    // A failed statement has already left its reason in m_failures; only a failed commit adds one
    // here.
    if (done)
        m_failures.append({m_db.lastError().text(), QStringLiteral("COMMIT")});
    m_db.rollback();
    return std::nullopt;
}

std::optional<bool> NewRows::isTaken(const TransactionInfo &info)
{
    // A row with a file digest is judged by its Contact file alone, whatever its provider.
    // Providers other than Unistream without a digest are never taken.
    if (!info.contentSha256.isEmpty())
        return isContactTaken(info.contentSha256);
    if (info.provider != unistreamName)
        return false;
    return isUnistreamTaken(info.tr_id);
}

std::optional<int> NewRows::insertRow(const TransactionInfo &info, const QDate &day, bool autoPrint)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral(
            "INSERT INTO transactions (tr_id, datetime, command, summa, fio_from_to, provider, "
            "operation, alter_control) VALUES (:_trid, :_datetime, CAST(:_cmd AS TEXT), :_summa, "
            "CAST(:_fio_from_to AS TEXT), :_provider, CAST(:_operation AS TEXT), "
            "CAST(:_alter_control AS TEXT))"));
    // isUnistreamTaken casts tr_id the same way, so the lookup compares like values.
    q.bindValue(QStringLiteral(":_trid"), static_cast<qint64>(info.tr_id));
    // The same yyyy-MM-dd text is the day that contact_operations stores and sameOperation
    // compares.
    q.bindValue(QStringLiteral(":_datetime"), day.toString(QStringLiteral("yyyy-MM-dd")));
    q.bindValue(QStringLiteral(":_cmd"), utf8(info.command));
    q.bindValue(QStringLiteral(":_summa"), info.summa);
    q.bindValue(QStringLiteral(":_fio_from_to"), utf8(info.fio_from_to));
    q.bindValue(QStringLiteral(":_alter_control"), utf8(info.alter_control));
    q.bindValue(QStringLiteral(":_provider"), info.provider);
    q.bindValue(QStringLiteral(":_operation"), utf8(info.operation));
    if (!exec(q))
        return std::nullopt;
    const int id = q.lastInsertId().toInt();
    const QString dayText = day.toString(QStringLiteral("yyyy-MM-dd"));
    // Before this row's own identity is stored.
    std::optional<int> sameAs;
    // If the identity were stored first, this lookup would find the row itself and every Contact
    // row with a reference and amount would be held.
    if (!sameOperation(info, dayText, &sameAs))
        return std::nullopt;
    if (!info.contentSha256.isEmpty()) {
        QSqlQuery identity(m_db);
        identity.prepare(QStringLiteral(
                "INSERT INTO contact_operations (sha256, row_id, taken, reference, amount_kop, "
                "day) VALUES (:sha, :row, :taken, :reference, :kop, :day)"));
        identity.bindValue(QStringLiteral(":sha"), info.contentSha256);
        identity.bindValue(QStringLiteral(":row"), id);
        identity.bindValue(QStringLiteral(":taken"),
                           QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        identity.bindValue(QStringLiteral(":reference"), info.alter_control);
        // An amount that could not be read is stored as NULL.
        identity.bindValue(QStringLiteral(":kop"),
                           info.amountKop ? QVariant(*info.amountKop) : QVariant());
        identity.bindValue(QStringLiteral(":day"), dayText);
        if (!exec(identity))
            return std::nullopt;
    }
    // A held row gets no print entry even when autoPrint is set.
    if (info.amountProblem != Amount::Problem::None || sameAs) {
        // Journaled for the record; the cashier decides about its receipt.
        if (!hold(id, info, sameAs))
            return std::nullopt;
        return id;
    }
    if (autoPrint) {
        AutoPrints entries(m_db);
        if (!entries.add(id, AutoPrints::What::Receipt)) {
            // The entry's error is recorded with an empty statement, since AutoPrints ran the
            // statement itself.
            m_failures.append({entries.lastError(), QString()});
            return std::nullopt;
        }
    }
    return id;
}

std::optional<bool> NewRows::isContactTaken(const QByteArray &sha256)
{
    m_failures.clear();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT row_id FROM contact_operations WHERE sha256 = :sha"));
    q.bindValue(QStringLiteral(":sha"), sha256);
    if (!exec(q))
        return std::nullopt;
    // True when any row matches; the row id itself is not read.
    return q.next();
}

std::optional<bool> NewRows::isUnistreamTaken(quint64 trId)
{
    m_failures.clear();
    QSqlQuery q(m_db);
    q.prepare(
            QStringLiteral("SELECT id FROM transactions WHERE tr_id=:tr AND provider=:p LIMIT 1"));
    q.bindValue(QStringLiteral(":tr"), static_cast<qint64>(trId));
    q.bindValue(QStringLiteral(":p"), QString(unistreamName));
    if (!exec(q))
        return std::nullopt;
    return q.next();
}

bool NewRows::sameOperation(const TransactionInfo &info, const QString &day,
                            std::optional<int> *row)
{
    // The reference alone is the operation's number among Contact rows: tr_id is 0 for one that
    // is no number.
    if (info.provider != contactName || info.alter_control.isEmpty() || !info.amountKop)
        return true;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT row_id FROM contact_operations WHERE reference = :reference "
                             "AND amount_kop = :kop AND day = :day ORDER BY row_id DESC LIMIT 1"));
    q.bindValue(QStringLiteral(":reference"), info.alter_control);
    q.bindValue(QStringLiteral(":kop"), *info.amountKop);
    q.bindValue(QStringLiteral(":day"), day);
    if (!exec(q))
        return false;
    if (q.next())
        *row = q.value(0).toInt();
    return true;
}

bool NewRows::hold(int rowId, const TransactionInfo &info, std::optional<int> sameAs)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO held_rows (row_id, amount_text, amount_problem, "
                             "total_kop, same_as, held) VALUES (:row, :text, :problem, :total, "
                             ":same, :at)"));
    q.bindValue(QStringLiteral(":row"), rowId);
    q.bindValue(QStringLiteral(":text"), info.amountText);
    const QString problem = Amount::codeOf(info.amountProblem);
    // An empty code is stored as NULL rather than as empty text.
    q.bindValue(QStringLiteral(":problem"), problem.isEmpty() ? QVariant() : QVariant(problem));
    // The receipt's total when its source knew it, else the amount's kopecks; none for an
    // amount past 64 bits.
    const std::optional<qint64> total = info.amountProblem == Amount::Problem::PastRange
            ? std::nullopt
            : info.totalKop ? info.totalKop
                            : info.amountKop;
    // With totalKop 15000 the total is 15000. Without it, an amountKop of 14950 gives 14950.
    // PastRange gives NULL either way.
    q.bindValue(QStringLiteral(":total"), total ? QVariant(*total) : QVariant());
    q.bindValue(QStringLiteral(":same"), sameAs ? QVariant(*sameAs) : QVariant());
    q.bindValue(QStringLiteral(":at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (!exec(q))
        return false;
    // Appended only after the insert succeeds; insertAll clears the list if the batch rolls back.
    m_holds.append({rowId, info, sameAs});
    return true;
}
