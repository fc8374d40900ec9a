#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

// The cashier's look over the whole journal: the rows that match a search, the totals of a
// date range and its rows for export. Dates are the transfer dates of the rows, both ends
// included; every statement goes through an index.
class JournalSearch
{
public:
    struct Query
    {
        QString text; // a transfer or control number, an amount, or a part of a name
        QDate from; // invalid: no lower end
        QDate to; // invalid: no upper end
        bool isEmpty() const
        {
            return searchText(text).isEmpty() && !from.isValid() && !to.isValid();
        }
    };

    struct ProviderTotal
    {
        QString provider;
        int operations = 0;
        qint64 fiscalKop = 0; // answered fiscal sales less answered returns
    };

    struct Unmarked
    {
        int id = 0;
        QString provider;
        qint64 trId = 0;
        double amount = 0.0;
        QString clients;
    };

    struct Totals
    {
        QList<ProviderTotal> providers;
        QList<Unmarked> unmarked; // operations without a fiscal mark
    };

    // The most rows a search lists.
    static constexpr int listLimit = 500;

    explicit JournalSearch(const QSqlDatabase &db);

    // The list's statement for query, with the columns of the newest-rows list, newest first,
    // at most listLimit rows; prepared and bound, not yet run.
    QSqlQuery listQuery(const Query &query) const;
    std::optional<Totals> totals(const QDate &from, const QDate &to);
    // The rows of a date range for export, oldest first, as CSV (UTF-8 with a byte-order mark,
    // ";" between fields, CRLF).
    std::optional<QByteArray> csv(const QDate &from, const QDate &to);

    QString lastError() const { return m_error; }

    // What a search looks for in text: control characters left out (tabs and line breaks
    // count as blanks), blanks at the ends trimmed.
    static QString searchText(const QString &text);
    // Whether a search text is an amount: ASCII digits, one decimal point or comma, an optional
    // minus first. Words ("nan", "inf") and exponents are no amounts.
    static bool isAmount(const QString &text);

    // One CSV field as RFC 4180 quotes it.
    static QString csvField(const QString &value);
    // A text for a CSV cell that no spreadsheet takes for a formula: one that begins with "=",
    // "+", "-", "@", a tab or a carriage return gets a leading "'".
    static QString csvText(const QString &value);
    // An amount with two decimals and a decimal comma.
    static QString amountText(double amount);

private:
    bool exec(QSqlQuery &q);
    // The lowest and highest row id of a range of dates; none when it has no rows.
    std::optional<QPair<qint64, qint64>> idsOfRange(const QDate &from, const QDate &to) const;

    QSqlDatabase m_db;
    QString m_error;
};
