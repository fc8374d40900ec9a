#pragma once

#include "providers/qprovider.h"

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
        QProvider::transactionInfo info;
        QDate day;
    };
    struct Failure
    {
        QString reason;
        QString statement;
    };

    explicit NewRows(const QSqlDatabase &db);

    // The new ids in order, 0 for a row skipped because its transfer or Contact file is in the
    // journal already (when skipTaken); none when nothing was written (failures()).
    std::optional<QList<int>> insertAll(const QList<Row> &rows, bool autoPrint, bool skipTaken);
    std::optional<bool> isContactTaken(const QByteArray &sha256);
    // None when the journal could not be asked.
    std::optional<bool> isUnistreamTaken(quint64 trId);

    QList<Failure> failures() const { return m_failures; }

private:
    std::optional<int> insertRow(const QProvider::transactionInfo &info, const QDate &day,
                                 bool autoPrint);
    std::optional<bool> isTaken(const QProvider::transactionInfo &info);
    bool exec(QSqlQuery &query);

    QSqlDatabase m_db;
    QList<Failure> m_failures;
};
