#pragma once

#include "providers/transactioninfo.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

class QSqlQuery;

// The new rows of the journal's transactions table, on the connection of one journal store: a
// row goes in with the identity of its Contact file and, when it is to be printed without the
// cashier, its print entry; many rows of one scan go in one transaction.
class NewRows
{
public:
    struct Row
    {
        TransactionInfo info;
        QDate day;
    };
    struct Failure
    {
        QString reason;
        QString statement;
    };

    // A new row kept from automatic printing (held_rows): its amount is not plainly one, or it
    // is a Contact operation the journal has already (sameAs: that row, 0 when it was cleared).
    struct Hold
    {
        int rowId = 0;
        TransactionInfo info;
        std::optional<int> sameAs;
    };

    explicit NewRows(const QSqlDatabase &db);

    // The new ids in order, 0 for a row skipped because its transfer or Contact file is in the
    // journal already (when skipTaken); none when nothing was written (failures()).
    std::optional<QList<int>> insertAll(const QList<Row> &rows, bool autoPrint, bool skipTaken);
    std::optional<bool> isContactTaken(const QByteArray &sha256);
    // None when the journal could not be asked.
    std::optional<bool> isUnistreamTaken(quint64 trId);

    QList<Failure> failures() const { return m_failures; }
    // The rows of the latest insertAll() that were held.
    QList<Hold> holds() const { return m_holds; }

private:
    std::optional<int> insertRow(const TransactionInfo &info, const QDate &day, bool autoPrint);
    std::optional<bool> isTaken(const TransactionInfo &info);
    // The row of a Contact operation with the same reference, amount and date; none when there
    // is none; false when the journal could not be asked.
    bool sameOperation(const TransactionInfo &info, const QString &day, std::optional<int> *row);
    bool hold(int rowId, const TransactionInfo &info, std::optional<int> sameAs);
    bool exec(QSqlQuery &query);

    QSqlDatabase m_db;
    QList<Failure> m_failures;
    QList<Hold> m_holds;
};
